// The head of a Studio column: a filled index chip, the title in caps and a
// subtitle below it.
import Pelorin.Kit
import QtQuick
import QtQuick.Layouts

Item {
    id: header
    property string letter
    property string number
    property string title
    property string subtitle

    implicitHeight: row.implicitHeight + 24
    implicitWidth: row.implicitWidth + 28
    Layout.fillWidth: true

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        spacing: 8
        SwissIndexChip {
            letter: header.letter
            number: header.number
            filled: true
            Layout.alignment: Qt.AlignVCenter
        }
        ColumnLayout {
            spacing: 2
            Layout.alignment: Qt.AlignVCenter
            CapsLabel {
                objectName: "title"
                text: header.title
                size: 13
                color: Palette.ink
            }
            Text {
                objectName: "subtitle"
                text: header.subtitle
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: Palette.inkSoft
            }
        }
        Item {
            Layout.fillWidth: true
        }
    }
}
