// A level meter with its label: the peak clamped to 0 … 1 fills a 5-point
// bar over a sunken track.
import Pelorin.Kit
import Pelorin.Sidebar
import QtQuick
import QtQuick.Layouts

RowLayout {
    id: meter
    property string label
    property color color: Palette.signal
    property real peak: 0
    readonly property real level: SidebarRules.meterLevel(peak)

    spacing: 4

    Text {
        text: meter.label
        textFormat: Text.PlainText
        font.family: KitFonts.mono
        font.pixelSize: 11
        font.bold: true
        color: Palette.inkSoft
        Layout.preferredWidth: 24
        Layout.alignment: Qt.AlignVCenter
    }
    Item {
        id: track
        Layout.fillWidth: true
        Layout.preferredHeight: 5
        Layout.alignment: Qt.AlignVCenter
        Rectangle { anchors.fill: parent; color: Palette.sunken; border.width: UiScale.line; border.color: Palette.hairline }
        Rectangle {
            objectName: "level"
            width: Math.max(0, track.width * meter.level)
            height: parent.height
            color: meter.color
        }
    }
}
