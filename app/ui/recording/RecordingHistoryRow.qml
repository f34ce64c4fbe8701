// One recent recording: type icon, file name, extension chip, duration and
// date, then edit (videos only), show in the file manager and remove. The
// row is dimmed to 0.4 when its file is gone; its buttons still work.
import Pelorin.Kit
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Rectangle {
    id: row
    required property int index
    required property string fileName
    required property string extension
    required property string durationText
    required property string dateText
    required property bool isVideo
    required property bool fileExists
    signal editClicked()
    signal revealClicked()
    signal removeClicked()

    objectName: "row" + index
    color: "transparent"
    border.width: 1
    border.color: Palette.hairline
    opacity: fileExists ? 1.0 : 0.4
    implicitHeight: content.implicitHeight + 14
    implicitWidth: content.implicitWidth + 16

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 7
        anchors.bottomMargin: 7
        spacing: 8

        Item {
            implicitWidth: 18
            implicitHeight: typeIcon.implicitHeight
            Layout.alignment: Qt.AlignVCenter
            SymbolIcon {
                id: typeIcon
                objectName: "typeIcon"
                anchors.centerIn: parent
                name: row.isVideo ? "film" : "waveform"
                pointSize: 13
                color: row.isVideo ? Palette.inkSoft : Palette.signal
            }
        }
        ColumnLayout {
            spacing: 3
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            Text {
                objectName: "name"
                text: row.fileName
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: Font.Medium
                color: Palette.ink
                elide: Text.ElideMiddle
                maximumLineCount: 1
                Layout.fillWidth: true
                // A file's name, of any length: it may be cut.
                property bool freeText: true
            }
            RowLayout {
                spacing: 6
                Rectangle {
                    objectName: "extensionChip"
                    color: "transparent"
                    border.width: 1
                    border.color: Palette.hairline
                    implicitWidth: extensionText.implicitWidth + 8
                    implicitHeight: Math.max(extensionText.implicitHeight, 13) + 2
                    Layout.alignment: Qt.AlignVCenter
                    Text {
                        id: extensionText
                        objectName: "extension"
                        anchors.centerIn: parent
                        text: row.extension
                        textFormat: Text.PlainText
                        font.family: KitFonts.mono
                        font.pixelSize: 11
                        font.bold: true
                        font.letterSpacing: 0.4
                        color: Palette.inkSoft
                    }
                }
                Text {
                    objectName: "duration"
                    text: row.durationText
                    textFormat: Text.PlainText
                    font.family: KitFonts.mono
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: Palette.inkFaint
                    Layout.alignment: Qt.AlignVCenter
                }
                Text {
                    objectName: "date"
                    text: row.dateText
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Palette.inkFaint
                    Layout.alignment: Qt.AlignVCenter
                }
            }
        }
        Rectangle {
            objectName: "editButton"
            visible: row.isVideo
            implicitWidth: 26
            implicitHeight: 26
            color: Palette.chipBackground
            Layout.alignment: Qt.AlignVCenter
            SymbolIcon {
                anchors.centerIn: parent
                name: "slider.horizontal.3"
                pointSize: 12
                color: Palette.chipInk
            }
            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                ToolTip.visible: containsMouse
                ToolTip.text: "Editar video"
                onClicked: row.editClicked()
            }
        }
        Rectangle {
            objectName: "revealButton"
            implicitWidth: 26
            implicitHeight: 26
            color: "transparent"
            border.width: 1
            border.color: Palette.hairlineStrong
            Layout.alignment: Qt.AlignVCenter
            SymbolIcon {
                anchors.centerIn: parent
                name: "folder"
                pointSize: 12
                color: Palette.inkSoft
            }
            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                ToolTip.visible: containsMouse
                ToolTip.text: "Mostrar en Finder"
                onClicked: row.revealClicked()
            }
        }
        Item {
            objectName: "removeButton"
            implicitWidth: 18
            implicitHeight: 26
            Layout.alignment: Qt.AlignVCenter
            SymbolIcon {
                anchors.centerIn: parent
                name: "xmark"
                pointSize: 11
                weight: Font.Bold
                color: Palette.inkFaint
            }
            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                ToolTip.visible: containsMouse
                ToolTip.text: "Quitar de la lista"
                onClicked: row.removeClicked()
            }
        }
    }
}
