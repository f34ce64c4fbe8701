// A phase screen's progress: a bar with its whole percentage, or a small
// spinner when the work has no measure, above a caps caption.
import Pelorin.Kit
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

ColumnLayout {
    id: block
    property bool determinate: true
    property real value: 0
    property string percentText
    property string caption
    spacing: 14

    ProgressBar {
        id: bar
        objectName: "bar"
        visible: block.determinate
        from: 0
        to: 1
        value: block.value
        Layout.preferredWidth: 320
        Layout.alignment: Qt.AlignHCenter
        background: Rectangle { implicitHeight: 4; color: Palette.sunken }
        contentItem: Item {
            implicitHeight: 4
            Rectangle { width: bar.visualPosition * parent.width; height: parent.height; color: Palette.signal }
        }
    }
    Text {
        objectName: "percent"
        visible: block.determinate
        text: block.percentText
        textFormat: Text.PlainText
        font.family: KitFonts.mono
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: Palette.ink
        Layout.alignment: Qt.AlignHCenter
    }
    StemSpinner {
        objectName: "spinner"
        visible: !block.determinate
        Layout.preferredWidth: 18
        Layout.preferredHeight: 18
        Layout.alignment: Qt.AlignHCenter
    }
    CapsLabel {
        objectName: "caption"
        text: block.caption
        size: 12
        color: Palette.inkSoft
        Layout.alignment: Qt.AlignHCenter
    }
}
