// The recording panel: a header with the mode's title and, while anything
// records, the running time; the mode picker while nothing records; then the
// audio or the screen panel. It keeps only its mode; the rest is the
// recorders' state. Each time it comes on screen it lists the screen sources
// again and takes a preview.
import Pelorin.Kit
import Pelorin.Recording
import QtQuick
import QtQuick.Layouts

Item {
    id: view
    property QtObject recorder
    property QtObject screenRecorder
    // "Audio" or "Pantalla"; not kept between views.
    property string mode: "Audio"
    readonly property RecordingPanelModel model: panelModel

    implicitWidth: column.implicitWidth + 24
    implicitHeight: column.implicitHeight + 20

    RecordingPanelModel {
        id: panelModel
        recorder: view.recorder
        screenRecorder: view.screenRecorder
    }

    // On screen: shown itself and in a window that shows. Each time it comes
    // on screen (its window opened again, say) the sources are fetched anew.
    readonly property bool onScreen: visible && Window.visibility !== Window.Hidden
    QtObject {
        id: appearance
        property bool shown: false
        function check() {
            if (view.onScreen && !shown) panelModel.appear()
            shown = view.onScreen
        }
    }
    onOnScreenChanged: appearance.check()
    Component.onCompleted: appearance.check()

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 10

        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            SwissIndexChip {
                objectName: "modeChip"
                letter: "R"
                number: view.mode === "Audio" ? "01" : "02"
                filled: true
                Layout.alignment: Qt.AlignVCenter
            }
            CapsLabel {
                objectName: "title"
                text: view.mode === "Audio" ? "Grabación de audio" : "Grabación de pantalla"
                size: 13
                color: Palette.ink
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
                Layout.maximumWidth: implicitWidth
                Layout.alignment: Qt.AlignVCenter
            }
            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 4
            }
            RecordingBadge {
                objectName: "badge"
                visible: panelModel.badgeVisible
                text: panelModel.badgeText
                paused: panelModel.badgePaused
                Layout.alignment: Qt.AlignVCenter
            }
        }

        SwissSegmented {
            objectName: "modePicker"
            visible: !panelModel.anyRecording
            options: [{ value: "Audio", label: "Audio" }, { value: "Pantalla", label: "Pantalla" }]
            selection: view.mode
            fontSize: 13
            Layout.fillWidth: true
            onActivated: (value) => view.mode = value
        }

        AudioRecordingPanel {
            objectName: "audioPanel"
            visible: view.mode === "Audio"
            model: panelModel
            recorder: view.recorder
            Layout.fillWidth: true
        }
        ScreenRecordingPanel {
            objectName: "screenPanel"
            visible: view.mode === "Pantalla"
            model: panelModel
            screenRecorder: view.screenRecorder
            Layout.fillWidth: true
        }
        Item {
            Layout.fillHeight: true
        }
    }
}
