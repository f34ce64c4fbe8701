// A 1-point rule in the hairline colour, across the width (or, vertical, the
// height) it is offered.
import Pelorin.Kit
import QtQuick
import QtQuick.Layouts

Rectangle {
    property bool vertical: false
    color: Palette.hairline
    implicitWidth: vertical ? 1 : 0
    implicitHeight: vertical ? 0 : 1
    Layout.fillWidth: !vertical
    Layout.fillHeight: vertical
    Layout.preferredWidth: vertical ? 1 : -1
    Layout.preferredHeight: vertical ? -1 : 1
}
