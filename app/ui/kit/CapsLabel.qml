// The caption style: bold system font at `size`, kerning 0.12 x size, shown in
// upper case (a view transform: `text` itself is unchanged), in `color`. It
// fits its width as FitText does; `minimumScale` 1 keeps it at its size.
import Pelorin.Kit
import QtQuick

FitText {
    property real size: 13
    font.pixelSize: size
    font.bold: true
    font.letterSpacing: 0.12 * size
    font.capitalization: Font.AllUppercase
}
