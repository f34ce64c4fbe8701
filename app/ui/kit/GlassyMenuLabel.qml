// The face of a pop-up menu: the text in monospaced type, shrunk to 75 % and
// then cut at the end with an ellipsis when it does not fit, and a
// "chevron.down" as the only indicator, on a surface-coloured rounded
// rectangle.
import Pelorin.Kit
import QtQuick
import QtQuick.Layouts

Rectangle {
    id: face
    property string text
    property real cornerRadius: 3
    property real fontSize: 12
    signal clicked()

    radius: cornerRadius
    color: Palette.surface
    border.width: UiScale.line
    border.color: Palette.hairlineStrong
    implicitWidth: row.implicitWidth + 22
    implicitHeight: row.implicitHeight + 16

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 11
        anchors.rightMargin: 11
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 8

        FitText {
            id: faceText
            objectName: "text"
            text: face.text
            // A name of the user's or the machine's: it shrinks, then is cut.
            freeText: true
            font.family: KitFonts.mono
            font.pixelSize: face.fontSize
            font.weight: Font.Medium
            color: Palette.ink
            maximumLineCount: 1
            Layout.minimumWidth: 0
            Layout.alignment: Qt.AlignVCenter
        }
        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 4
        }
        SymbolIcon {
            objectName: "chevron"
            name: "chevron.down"
            pointSize: face.fontSize - 3
            weight: Font.Bold
            color: Palette.inkFaint
            Layout.alignment: Qt.AlignVCenter
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: face.clicked()
    }
}
