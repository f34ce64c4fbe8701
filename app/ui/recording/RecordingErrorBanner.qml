// A recorder's error text on a red wash across the column, at most two lines.
// It has no close control: the recorder clears the message.
import Pelorin.Kit
import QtQuick
import QtQuick.Layouts

Rectangle {
    id: banner
    property string text

    color: Palette.signalWash
    border.width: 1
    border.color: Qt.rgba(Palette.signal.r, Palette.signal.g, Palette.signal.b, 0.4)
    implicitHeight: row.implicitHeight + 16
    implicitWidth: row.implicitWidth + 16
    Layout.fillWidth: true

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 8
        spacing: 6
        SymbolIcon {
            name: "exclamationmark.circle.fill"
            pointSize: 12
            color: Palette.signal
            Layout.alignment: Qt.AlignVCenter
        }
        Text {
            objectName: "message"
            text: banner.text
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: Palette.signal
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
