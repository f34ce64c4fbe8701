// The stereo equalizer panel's plain buttons: an optional symbol and the
// text in bold, framed by a 1-point strong hairline; the framed rectangle
// takes the click. No wider than `maximumWidth`: the text shrinks, then
// wraps.
import Pelorin.Kit
import QtQuick

Rectangle {
    id: button
    property string text
    property string symbol
    property real maximumWidth: Infinity
    signal clicked()

    // The width with the text at full size on one line.
    readonly property real naturalWidth: (symbolItem.visible ? symbolItem.implicitWidth + 4 : 0) + label.naturalWidth + 18
    implicitWidth: Math.min(maximumWidth, naturalWidth)
    implicitHeight: content.implicitHeight + 10
    color: "transparent"
    border.width: UiScale.line
    border.color: Palette.hairlineStrong

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 4
        SymbolIcon {
            id: symbolItem
            visible: button.symbol.length > 0
            name: button.symbol
            pointSize: 11
            weight: Font.Bold
            color: Palette.ink
            anchors.verticalCenter: parent.verticalCenter
        }
        FitText {
            id: label
            width: Math.min(naturalWidth, Math.max(0, button.width - 18 - (symbolItem.visible ? symbolItem.width + 4 : 0)))
            wraps: true
            horizontalAlignment: Text.AlignHCenter
            text: button.text
            // Text buttons use the monospaced face; the symbol button reads as a word.
            font.family: button.symbol.length > 0 ? KitFonts.system : KitFonts.mono
            font.pixelSize: 12
            font.bold: true
            font.letterSpacing: button.symbol.length > 0 ? 0.5 : 0
            font.capitalization: button.symbol.length > 0 ? Font.AllUppercase : Font.MixedCase
            color: Palette.ink
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    MouseArea { anchors.fill: parent; onClicked: button.clicked() }
}
