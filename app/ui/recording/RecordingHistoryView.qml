// The recent recordings, newest first: type icon, name, extension, duration
// and date, with edit (videos only), show-in-folder and remove; rows whose
// file is gone are dimmed. "Abrir" picks any movie to edit. What "edit"
// means belongs to the host, through editVideo(url).
import Pelorin.Kit
import Pelorin.Recording
import QtQuick
import QtQuick.Layouts

Item {
    id: view
    property QtObject history
    property int limit: 50
    readonly property RecordingHistoryModel model: rows
    signal editVideo(url url)

    implicitWidth: column.implicitWidth + 24
    implicitHeight: column.implicitHeight + 16

    // Files deleted elsewhere meanwhile are dimmed each time the list comes
    // on screen (its window opened again, say).
    readonly property bool onScreen: visible && Window.visibility !== Window.Hidden
    onOnScreenChanged: if (onScreen) rows.recheckFiles()

    RecordingHistoryModel {
        id: rows
        history: view.history
        limit: view.limit
        onEditVideo: (url) => view.editVideo(url)
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 8

        SwissModuleHeader {
            letter: "H"
            number: "01"
            title: "Grabaciones recientes"
            Layout.fillWidth: true
            trailing: Component {
                Rectangle {
                    objectName: "openButton"
                    color: Palette.chipBackground
                    implicitWidth: openRow.implicitWidth + 18
                    implicitHeight: openRow.implicitHeight + 10
                    Row {
                        id: openRow
                        anchors.centerIn: parent
                        spacing: 5
                        SymbolIcon {
                            name: "folder"
                            pointSize: 12
                            weight: Font.Bold
                            color: Palette.chipInk
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            text: "Abrir"
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            font.bold: true
                            font.letterSpacing: 0.6
                            font.capitalization: Font.AllUppercase
                            color: Palette.chipInk
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: rows.chooseVideoToEdit()
                    }
                }
            }
        }

        Rectangle {
            objectName: "emptyState"
            visible: rows.historyEmpty
            color: "transparent"
            border.width: 1
            border.color: Palette.hairline
            implicitHeight: emptyRow.implicitHeight + 24
            Layout.fillWidth: true
            Row {
                id: emptyRow
                anchors.centerIn: parent
                spacing: 8
                SymbolIcon {
                    name: "tray"
                    pointSize: 13
                    color: Palette.inkFaint
                    anchors.verticalCenter: parent.verticalCenter
                }
                CapsLabel {
                    text: "Sin grabaciones"
                    size: 12
                    color: Palette.inkFaint
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }

        ColumnLayout {
            objectName: "list"
            visible: !rows.historyEmpty
            spacing: 4
            Layout.fillWidth: true
            Repeater {
                objectName: "rows"
                model: rows
                delegate: RecordingHistoryRow {
                    Layout.fillWidth: true
                    onEditClicked: rows.edit(index)
                    onRevealClicked: rows.reveal(index)
                    onRemoveClicked: rows.remove(index)
                }
            }
        }
        Item {
            Layout.fillHeight: true
        }
    }
}
