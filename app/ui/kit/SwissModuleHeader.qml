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
    TextMetrics {
        id: headerTitleMetrics
        font: headerTitle.font
        text: header.title.toUpperCase()
    }
    CapsLabel {
        id: headerTitle
        objectName: "title"
        text: header.title
        size: 13
        color: Palette.ink
        // A narrow column cuts the title rather than pushing the trailing
        // element out of the module.
        elide: Text.ElideRight
        Layout.fillWidth: true
        Layout.minimumWidth: 0
        // The width of the capitals as drawn (the implicit width is measured
        // before they are raised).
        Layout.maximumWidth: Math.ceil(headerTitleMetrics.advanceWidth) + 1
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
