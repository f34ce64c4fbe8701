// The audio side of the recording panel: while idle the format picker,
// "Grabar" and any error; while recording pause/resume and "Detener".
import Pelorin.Kit
import Pelorin.Recording
import QtQuick
import QtQuick.Layouts

ColumnLayout {
    id: panel
    property RecordingPanelModel model
    property QtObject recorder
    readonly property bool recording: recorder ? recorder.isRecording : false

    spacing: 10

    ColumnLayout {
        objectName: "idle"
        visible: !panel.recording
        spacing: 10
        Layout.fillWidth: true

        ColumnLayout {
            spacing: 6
            Layout.fillWidth: true
            CapsLabel {
                text: "Formato"
                size: 11
                color: Palette.inkFaint
            }
            SwissSegmented {
                objectName: "formatPicker"
                options: panel.model ? panel.model.formatOptions : []
                selection: panel.model ? panel.model.audioFormat : ""
                fontSize: 11
                Layout.fillWidth: true
                onActivated: (value) => panel.model.audioFormat = value
            }
        }
        SwissActionButton {
            objectName: "recordButton"
            title: "Grabar"
            icon: "circle.fill"
            tint: Palette.signal
            textColor: "white"
            Layout.fillWidth: true
            onClicked: panel.model.startAudioRecording()
        }
        RecordingErrorBanner {
            objectName: "errorBanner"
            visible: panel.recorder ? panel.recorder.errorMessage.length > 0 : false
            text: panel.recorder ? panel.recorder.errorMessage : ""
        }
    }

    RowLayout {
        objectName: "recordingControls"
        visible: panel.recording
        spacing: 8
        Layout.fillWidth: true
        RecordingPauseButton {
            objectName: "pauseButton"
            paused: panel.recorder ? panel.recorder.isPaused : false
            onClicked: panel.model.toggleAudioPause()
        }
        SwissActionButton {
            objectName: "stopButton"
            title: "Detener"
            icon: "stop.fill"
            tint: Palette.signal
            textColor: "white"
            Layout.fillWidth: true
            onClicked: panel.model.stopAudioRecording()
        }
    }
}
