// The "Estudio" window's content: the recording panel in a 360-point column
// on the left, the recent recordings on the right. Everything shown lives in
// the engine's recorders and history; editing a video files it in the
// history when it is not listed yet and opens the editor.
import Pelorin.Kit
import Pelorin.Recording
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Rectangle {
    id: studio
    // Offers recorder, screenRecorder and recordingHistory.
    property QtObject audioEngine
    readonly property QtObject recorder: audioEngine ? audioEngine.recorder : null
    readonly property QtObject screenRecorder: audioEngine ? audioEngine.screenRecorder : null
    readonly property QtObject recordingHistory: audioEngine ? audioEngine.recordingHistory : null

    function editVideo(url) {
        StudioWindows.editVideo(recordingHistory, screenRecorder, url)
    }

    color: Palette.paper
    implicitWidth: 880
    implicitHeight: 620

    // Coming back to the window re-reads which files are still there.
    Connections {
        target: studio.Window.window
        ignoreUnknownSignals: true
        function onActiveChanged() {
            if (studio.Window.window.active) historyView.model.recheckFiles()
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "recordingColumn"
            color: Palette.surface
            Layout.preferredWidth: 360
            Layout.fillHeight: true
            ColumnLayout {
                anchors.fill: parent
                spacing: 0
                StudioColumnHeader {
                    letter: "A"
                    number: "01"
                    title: "Grabar"
                    subtitle: "Captura audio o pantalla"
                }
                SwissDivider { }
                Flickable {
                    id: recordingScroll
                    clip: true
                    contentWidth: width
                    contentHeight: recordingView.implicitHeight + 4
                    boundsBehavior: Flickable.StopAtBounds
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    RecordingView {
                        id: recordingView
                        objectName: "recordingView"
                        y: 4
                        width: recordingScroll.width
                        height: implicitHeight
                        recorder: studio.recorder
                        screenRecorder: studio.screenRecorder
                    }
                }
            }
        }
        SwissDivider {
            vertical: true
        }
        ColumnLayout {
            spacing: 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            StudioColumnHeader {
                letter: "B"
                number: "02"
                title: "Grabaciones"
                subtitle: "Edita o abre tus capturas"
            }
            SwissDivider { }
            Flickable {
                id: historyScroll
                clip: true
                contentWidth: width
                contentHeight: historyView.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                Layout.fillWidth: true
                Layout.fillHeight: true
                RecordingHistoryView {
                    id: historyView
                    objectName: "historyView"
                    width: historyScroll.width
                    height: implicitHeight
                    history: studio.recordingHistory
                    limit: 50
                    onEditVideo: (url) => studio.editVideo(url)
                }
            }
        }
    }
}
