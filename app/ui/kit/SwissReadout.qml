// A label and a value on one line, aligned on the first baseline. In a
// narrow column the label gives way first: it shrinks, then wraps; where
// even that leaves no room the value moves under the label, against the
// edge, and stays whole.
import Pelorin.Kit
import QtQuick
import QtQuick.Layouts

WrapGrid {
    id: readout
    property string label
    property string value
    property bool accent: false
    property real labelSize: 11
    property real valueSize: 13

    fits: readoutLabel.Layout.minimumWidth + 2 * columnSpacing + 8 + valueText.implicitWidth <= width
    columns: 3
    columnSpacing: 8
    rowSpacing: 2

    CapsLabel {
        id: readoutLabel
        objectName: "label"
        text: readout.label
        size: readout.labelSize
        color: Palette.inkSoft
        wraps: true
        Layout.row: 0
        Layout.column: 0
        Layout.alignment: Qt.AlignBaseline
    }
    Item {
        Layout.row: 0
        Layout.column: 1
        Layout.fillWidth: true
        Layout.minimumWidth: readout.oneRow ? 8 : 0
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
        // Beside the label, or on a line of its own, against the edge.
        Layout.row: readout.oneRow ? 0 : 1
        Layout.column: readout.oneRow ? 2 : 0
        Layout.columnSpan: readout.oneRow ? 1 : 3
        Layout.alignment: Qt.AlignBaseline | Qt.AlignRight
    }
}
