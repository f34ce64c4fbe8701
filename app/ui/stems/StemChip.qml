// A track's one-letter switch ("M", "S"): filled in `onColor` when on,
// outlined when off; the whole square takes the click.
import Pelorin.Kit
import QtQuick

Rectangle {
    id: chip
    property string letter
    property bool on: false
    property color onColor: Palette.chipBackground
    signal clicked()

    implicitWidth: 22
    implicitHeight: 22
    color: on ? onColor : "transparent"
    border.width: on ? 0 : UiScale.line
    border.color: Palette.hairlineStrong

    Text {
        anchors.centerIn: parent
        text: chip.letter
        font.family: KitFonts.mono
        font.pixelSize: 13
        font.bold: true
        color: chip.on ? Palette.chipInk : Palette.inkSoft
    }
    MouseArea {
        anchors.fill: parent
        onClicked: chip.clicked()
    }
}
