// A labelled slider with its value as text ("40px").
import Pelorin.Kit
import QtQuick
import QtQuick.Layouts

RowLayout {
    id: row
    property string label
    property real from: 0
    property real to: 1
    property real value: 0
    property string valueText
    property real valueWidth: 38
    property color tint: Palette.chipBackground
    signal moved(real value)
    spacing: 6

    CapsLabel {
        text: row.label
        size: 12
        color: Palette.inkFaint
        // Never narrower than the caption itself.
        Layout.preferredWidth: Math.max(45, implicitWidth)
    }
    EditorSlider {
        objectName: "slider"
        from: row.from
        to: row.to
        value: row.value
        tint: row.tint
        Layout.fillWidth: true
        onMoved: v => row.moved(v)
    }
    Text {
        objectName: "value"
        text: row.valueText
        font.family: KitFonts.mono
        font.pixelSize: 13
        font.weight: Font.Medium
        color: Palette.inkSoft
        horizontalAlignment: Text.AlignRight
        Layout.preferredWidth: row.valueWidth
    }
}
