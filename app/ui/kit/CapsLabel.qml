// The caption style: bold system font at `size`, kerning 0.12 x size, shown in
// upper case (a view transform: `text` itself is unchanged), in `color`.
import Pelorin.Kit
import QtQuick

Text {
    property real size: 13
    font.pixelSize: size
    font.bold: true
    font.letterSpacing: 0.12 * size
    font.capitalization: Font.AllUppercase
    textFormat: Text.PlainText
}
