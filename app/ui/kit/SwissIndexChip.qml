// A small tag with an index letter and number, "A · 01".
import Pelorin.Kit
import QtQuick

Rectangle {
    id: chip
    property string letter
    property string number
    property bool filled: false

    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 6
    radius: 2
    color: filled ? Palette.chipBackground : "transparent"
    border.width: UiScale.line
    border.color: filled ? "transparent" : Palette.hairlineStrong

    Text {
        id: label
        anchors.centerIn: parent
        text: chip.letter + " \u00B7 " + chip.number
        textFormat: Text.PlainText
        font.family: KitFonts.mono
        font.pixelSize: 11
        font.bold: true
        font.letterSpacing: 0.5
        color: chip.filled ? Palette.chipInk : Palette.inkSoft
    }
}
