// A module that hosts another part's view: the header with its letter,
// number and title and an empty trailing element, then the hosted view.
import Pelorin.Kit
import QtQuick

ModuleFrame {
}
