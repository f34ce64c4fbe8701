// A label and a value on one line, aligned on the first baseline.
import Pelorin.Kit
import QtQuick
import QtQuick.Layouts

RowLayout {
    id: readout
    property string label
    property string value
    property bool accent: false
    property real labelSize: 11
    property real valueSize: 13

    spacing: 8

    TextMetrics {
        id: readoutLabelMetrics
        font: readoutLabel.font
        text: readout.label.toUpperCase()
    }
    CapsLabel {
        id: readoutLabel
        objectName: "label"
        text: readout.label
        size: readout.labelSize
        color: Palette.inkSoft
        // In a narrow column the label gives way before the value does.
        elide: Text.ElideRight
        Layout.fillWidth: true
        Layout.minimumWidth: 0
        // The width of the capitals as drawn (the implicit width is measured
        // before they are raised).
        Layout.maximumWidth: Math.ceil(readoutLabelMetrics.advanceWidth) + 1
        Layout.alignment: Qt.AlignBaseline
    }
    Item {
        Layout.fillWidth: true
        Layout.minimumWidth: 8
    }
    Text {
        objectName: "value"
        text: readout.value
        textFormat: Text.PlainText
        font.family: KitFonts.mono
        font.pixelSize: readout.valueSize
        font.weight: Font.DemiBold
        color: readout.accent ? Palette.signal : Palette.ink
        Layout.alignment: Qt.AlignBaseline
    }
}
