// The head line of a panel module: a filled index chip, the title in caps and
// whatever `trailing` builds, against the right edge.
import Pelorin.Kit
import QtQuick
import QtQuick.Layouts

RowLayout {
    id: header
    property string letter
    property string number
    property string title
    property Component trailing

    spacing: 8

    SwissIndexChip {
        letter: header.letter
        number: header.number
        filled: true
        Layout.alignment: Qt.AlignVCenter
    }
    CapsLabel {
        objectName: "title"
        text: header.title
        size: 13
        color: Palette.ink
        Layout.alignment: Qt.AlignVCenter
    }
    Item {
        Layout.fillWidth: true
        Layout.minimumWidth: 4
    }
    Loader {
        sourceComponent: header.trailing
        Layout.alignment: Qt.AlignVCenter
    }
}
