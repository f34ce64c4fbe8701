// A label and a value on one line, aligned on the first baseline. In a
// narrow column the label gives way first: it shrinks, then wraps; where
// even that leaves no room the value moves under the label, against the
// edge, and stays whole.
import Pelorin.Kit
import QtQuick
import QtQuick.Layouts

GridLayout {
    id: readout
    property string label
    property string value
    property bool accent: false
    property real labelSize: 11
    property real valueSize: 13

    readonly property bool oneRow: readoutLabel.Layout.minimumWidth + 2 * columnSpacing + 8 + valueText.implicitWidth <= width
    columns: oneRow ? 3 : 1
    columnSpacing: 8
    rowSpacing: 2
    // Without a child that fills, a layout would not grow past its own width.
    Layout.maximumWidth: Infinity

    CapsLabel {
        id: readoutLabel
        objectName: "label"
        text: readout.label
        size: readout.labelSize
        color: Palette.inkSoft
        wraps: true
        Layout.alignment: Qt.AlignBaseline
    }
    Item {
        visible: readout.oneRow
        Layout.fillWidth: true
        Layout.minimumWidth: 8
    }
    Text {
        id: valueText
        objectName: "value"
        text: readout.value
        textFormat: Text.PlainText
        font.family: KitFonts.mono
        font.pixelSize: readout.valueSize
        font.weight: Font.DemiBold
        color: readout.accent ? Palette.signal : Palette.ink
        horizontalAlignment: Text.AlignRight
        Layout.alignment: Qt.AlignBaseline | Qt.AlignRight
        Layout.fillWidth: true
        Layout.maximumWidth: implicitWidth
    }
}
