// A phase screen's message: a large symbol, a caps title and a line of text.
import Pelorin.Kit
import QtQuick
import QtQuick.Layouts

ColumnLayout {
    id: block
    property string symbol
    property string title
    property string text
    spacing: 12

    SymbolIcon {
        name: block.symbol
        pointSize: 36
        weight: Font.Light
        color: Palette.inkFaint
        Layout.alignment: Qt.AlignHCenter
    }
    CapsLabel {
        objectName: "title"
        text: block.title
        size: 13
        color: Palette.ink
        Layout.alignment: Qt.AlignHCenter
    }
    Text {
        objectName: "text"
        text: block.text
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: Palette.inkSoft
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        Layout.maximumWidth: 480
        Layout.alignment: Qt.AlignHCenter
    }
}
