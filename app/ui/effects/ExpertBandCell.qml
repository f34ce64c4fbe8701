// One band of the expert graph's strip: colour dot and frequency above the
// gain and the filter type's code. A click toggles the band's bypass.
import Pelorin.Kit
import Pelorin.Effects
import QtQuick

Rectangle {
    id: cell
    property QtObject controller
    property int bandIndex: 0
    property real frequency: 1000
    property real gain: 0
    property int filterType: 0
    property bool bypass: false
    property color bandColor: Palette.signal
    property bool active: false

    implicitWidth: column.implicitWidth + 14
    implicitHeight: column.implicitHeight + 10
    color: active ? Palette.sunken : Palette.surface
    border.width: 1
    border.color: active ? bandColor : Palette.hairline
    opacity: bypass ? 0.55 : 1

    Column {
        id: column
        anchors.centerIn: parent
        spacing: 2
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 4
            Rectangle {
                objectName: "dot"
                width: 6
                height: 6
                radius: 3
                color: cell.bypass ? Palette.inkFaint : cell.bandColor
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                objectName: "frequency"
                text: cell.controller.frequencyText(cell.frequency)
                textFormat: Text.PlainText
                font.family: KitFonts.mono
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: cell.bypass ? Palette.inkFaint : Palette.ink
            }
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 4
            Text {
                objectName: "gain"
                text: Format.number("%+.1f dB", cell.gain)
                textFormat: Text.PlainText
                font.family: KitFonts.mono
                font.pixelSize: 11
                font.weight: Font.Medium
                color: Palette.inkSoft
            }
            Text {
                objectName: "type"
                text: cell.controller.typeCode(cell.filterType)
                textFormat: Text.PlainText
                font.family: KitFonts.mono
                font.pixelSize: 10
                font.weight: Font.Medium
                color: Palette.inkFaint
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
    MouseArea { anchors.fill: parent; onClicked: cell.controller.toggleBypass(cell.bandIndex) }
}
