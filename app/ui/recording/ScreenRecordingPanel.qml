// The screen side of the recording panel, one of three states: the
// permission card without the screen-capture permission; pause/resume and
// "Detener" while recording; otherwise the preview, the source menu, the
// microphone switch, "Grabar" and any error.
import Pelorin.Kit
import Pelorin.Recording
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ColumnLayout {
    id: panel
    property RecordingPanelModel model
    property QtObject screenRecorder
    readonly property string state: !screenRecorder || !screenRecorder.hasPermission ? "permission"
                                    : screenRecorder.isRecording ? "recording" : "idle"

    spacing: 10

    // --- permission card ---------------------------------------------------------------
    ColumnLayout {
        objectName: "permissionCard"
        visible: panel.state === "permission"
        spacing: 10
        Layout.fillWidth: true

        Rectangle {
            color: "transparent"
            border.width: 1
            border.color: Palette.hairline
            implicitHeight: notice.implicitHeight + 20
            Layout.fillWidth: true
            RowLayout {
                id: notice
                anchors.fill: parent
                anchors.margins: 10
                spacing: 8
                SymbolIcon {
                    name: "lock.shield"
                    pointSize: 15
                    color: Palette.inkFaint
                    Layout.alignment: Qt.AlignVCenter
                }
                ColumnLayout {
                    spacing: 3
                    Layout.fillWidth: true
                    CapsLabel {
                        text: "Permiso de grabación de pantalla"
                        size: 12
                        color: Palette.ink
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    Text {
                        text: "Habilita Pelorin en Ajustes de privacidad"
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: Palette.inkSoft
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
            }
        }
        SwissActionButton {
            objectName: "openSettingsButton"
            title: "Abrir Ajustes de privacidad"
            icon: "gearshape"
            tint: Palette.chipBackground
            Layout.fillWidth: true
            onClicked: panel.model.openScreenRecordingSettings()
        }
    }

    // --- recording controls ----------------------------------------------------------
    RowLayout {
        objectName: "recordingControls"
        visible: panel.state === "recording"
        spacing: 8
        Layout.fillWidth: true
        RecordingPauseButton {
            objectName: "pauseButton"
            paused: panel.screenRecorder ? panel.screenRecorder.isPaused : false
            onClicked: panel.model.toggleScreenPause()
        }
        SwissActionButton {
            objectName: "stopButton"
            title: "Detener"
            icon: "stop.fill"
            tint: Palette.signal
            textColor: "white"
            Layout.fillWidth: true
            onClicked: panel.model.stopScreenRecording()
        }
    }

    // --- idle panel ----------------------------------------------------------------------
    ColumnLayout {
        objectName: "idle"
        visible: panel.state === "idle"
        spacing: 10
        Layout.fillWidth: true

        Item {
            objectName: "preview"
            visible: panel.model && panel.model.hasPreview
            Layout.fillWidth: true
            implicitHeight: {
                const ratio = previewImage.aspectRatio
                return ratio > 0 ? Math.min(110, width / ratio) : 0
            }
            PreviewImageItem {
                id: previewImage
                image: panel.model ? panel.model.previewImage : undefined
                radius: 3
                anchors.centerIn: parent
                width: aspectRatio > 0 ? Math.min(parent.width, parent.height * aspectRatio) : 0
                height: parent.height
            }
            Rectangle {
                anchors.fill: previewImage
                radius: 3
                color: "transparent"
                border.width: 1
                border.color: Palette.hairlineStrong
            }
            Rectangle {
                objectName: "refreshButton"
                width: 22
                height: 22
                anchors.right: previewImage.right
                anchors.bottom: previewImage.bottom
                anchors.margins: 4
                color: Palette.surface
                border.width: 1
                border.color: Palette.hairlineStrong
                SymbolIcon {
                    anchors.centerIn: parent
                    name: "arrow.clockwise"
                    pointSize: 12
                    weight: Font.Bold
                    color: Palette.inkSoft
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: panel.model.refreshPreview()
                }
            }
        }
        Rectangle {
            objectName: "placeholder"
            visible: !(panel.model && panel.model.hasPreview)
            Layout.fillWidth: true
            implicitHeight: 80
            color: Palette.sunken
            border.width: 1
            border.color: Palette.hairline
            Column {
                anchors.centerIn: parent
                spacing: 6
                SymbolIcon {
                    name: "rectangle.on.rectangle.slash"
                    pointSize: 16
                    color: Palette.inkFaint
                    anchors.horizontalCenter: parent.horizontalCenter
                }
                CapsLabel {
                    text: "Sin vista previa"
                    size: 11
                    color: Palette.inkFaint
                    anchors.horizontalCenter: parent.horizontalCenter
                }
            }
        }

        ColumnLayout {
            spacing: 6
            Layout.fillWidth: true
            CapsLabel {
                text: "Fuente"
                size: 11
                color: Palette.inkFaint
            }
            RowLayout {
                spacing: 8
                Layout.fillWidth: true
                SymbolIcon {
                    name: "display"
                    pointSize: 12
                    color: Palette.inkSoft
                    Layout.alignment: Qt.AlignVCenter
                }
                GlassyMenuLabel {
                    id: sourceFace
                    objectName: "sourceMenu"
                    text: panel.model ? panel.model.sourceLabel : ""
                    cornerRadius: 3
                    fontSize: 12
                    Layout.fillWidth: true
                    onClicked: sourcePopup.open()

                    Popup {
                        id: sourcePopup
                        objectName: "sourcePopup"
                        y: sourceFace.height + 2
                        width: sourceFace.width
                        padding: 4
                        background: Rectangle {
                            color: Palette.surface
                            border.width: 1
                            border.color: Palette.hairlineStrong
                        }
                        contentItem: Column {
                            Repeater {
                                model: panel.model ? panel.model.sourceItems : []
                                delegate: Item {
                                    objectName: "sourceItem" + index
                                    width: sourcePopup.availableWidth
                                    height: modelData.divider ? 9 : itemText.implicitHeight + 10
                                    Rectangle {
                                        visible: modelData.divider
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: parent.width
                                        height: 1
                                        color: Palette.hairline
                                    }
                                    Rectangle {
                                        anchors.fill: parent
                                        visible: !modelData.divider && itemArea.containsMouse
                                        color: Palette.sunken
                                    }
                                    Text {
                                        id: itemText
                                        visible: !modelData.divider
                                        text: modelData.title
                                        textFormat: Text.PlainText
                                        font.pixelSize: 12
                                        color: Palette.ink
                                        elide: Text.ElideRight
                                        anchors.verticalCenter: parent.verticalCenter
                                        anchors.left: parent.left
                                        anchors.right: parent.right
                                        anchors.leftMargin: 8
                                        anchors.rightMargin: 8
                                    }
                                    MouseArea {
                                        id: itemArea
                                        anchors.fill: parent
                                        enabled: !modelData.divider
                                        hoverEnabled: true
                                        onClicked: {
                                            sourcePopup.close()
                                            panel.model.selectSource(index)
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        MouseArea {
            objectName: "microphoneToggle"
            Layout.fillWidth: true
            implicitHeight: micRow.implicitHeight
            onClicked: if (panel.screenRecorder) panel.screenRecorder.includeMicrophone = !panel.screenRecorder.includeMicrophone
            RowLayout {
                id: micRow
                anchors.fill: parent
                spacing: 6
                SymbolIcon {
                    name: "mic.fill"
                    pointSize: 12
                    color: Palette.inkSoft
                    Layout.alignment: Qt.AlignVCenter
                }
                CapsLabel {
                    text: "Micrófono"
                    size: 12
                    color: Palette.ink
                    Layout.alignment: Qt.AlignVCenter
                }
                Item {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 4
                }
                SwissToggle {
                    objectName: "microphoneSwitch"
                    spacing: 0
                    checked: panel.screenRecorder ? panel.screenRecorder.includeMicrophone : false
                    Layout.alignment: Qt.AlignVCenter
                    onToggled: (on) => panel.screenRecorder.includeMicrophone = on
                }
            }
        }

        SwissActionButton {
            objectName: "recordButton"
            title: "Grabar"
            icon: "circle.fill"
            tint: Palette.signal
            textColor: "white"
            Layout.fillWidth: true
            onClicked: panel.model.startScreenRecording()
        }

        ColumnLayout {
            objectName: "errorGroup"
            visible: panel.screenRecorder ? panel.screenRecorder.errorMessage.length > 0 : false
            spacing: 10
            Layout.fillWidth: true
            RecordingErrorBanner {
                objectName: "errorBanner"
                text: panel.screenRecorder ? panel.screenRecorder.errorMessage : ""
            }
            CapsLabel {
                objectName: "errorSettingsButton"
                text: "Abrir Ajustes de privacidad"
                size: 12
                color: Palette.signal
                MouseArea {
                    anchors.fill: parent
                    onClicked: panel.model.openScreenRecordingSettings()
                }
            }
        }
    }
}
