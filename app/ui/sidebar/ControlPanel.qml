// The sidebar: one vertically scrolling column of eleven modules. The
// column is laid out at the sidebar's width divided by the interface scale
// and drawn scaled by it from the top-left corner, so it always fills the
// width; the scroll extent is the drawn height, so every module stays
// reachable at any zoom.
//
// `engine` is the audio engine (its volume, mute, limit, balance, device
// and microphone properties are read and written directly); `model` is the
// ControlPanelModel for the rest. `apiModule` is the control-server module,
// supplied by the program.
import Pelorin.Kit
import Pelorin.Effects
import Pelorin.Recording
import Pelorin.Sidebar
import Pelorin.Stems
import QtQuick
import QtQuick.Layouts

Rectangle {
    id: panel
    objectName: "controlPanel"
    property QtObject engine
    property QtObject model
    property Component apiModule
    readonly property real uiScale: UiScale.value > 0 ? UiScale.value : 1
    // The last measured width of the master-volume block bar.
    property real sliderBarWidth: 200

    color: Palette.surface
    implicitWidth: 260
    implicitHeight: column.implicitHeight * uiScale

    Flickable {
        id: scroller
        objectName: "scroller"
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight * panel.uiScale
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick

        ColumnLayout {
            id: column
            objectName: "column"
            width: scroller.width / panel.uiScale
            spacing: 0
            // The modules' titles share one size.
            ColumnTitles.column: true
            transform: Scale { xScale: panel.uiScale; yScale: panel.uiScale }

            ProcessingModule {
                objectName: "processingModule"
                model: panel.model
                Layout.fillWidth: true
            }
            VolumeModule {
                objectName: "volumeModule"
                engine: panel.engine
                sliderBarWidth: panel.sliderBarWidth
                onBarWidthMeasured: (w) => panel.sliderBarWidth = w
                Layout.fillWidth: true
            }
            RoutingModule {
                objectName: "routingModule"
                engine: panel.engine
                model: panel.model
                Layout.fillWidth: true
            }
            PresetModule {
                objectName: "presetModule"
                model: panel.model
                Layout.fillWidth: true
            }
            // Hosted views: each placeholder gives way to its view, given the
            // engine object named beside it.
            HostedModule {
                objectName: "spatialAudioModule"
                letter: "E"; number: "05"; title: "Audio espacial"
                Layout.fillWidth: true
                SpatialAudioView { spatialAudio: panel.engine ? panel.engine.spatialAudio : null; Layout.fillWidth: true }
            }
            HostedModule {
                objectName: "auHostModule"
                letter: "F"; number: "06"; title: "Plugins AU"
                Layout.fillWidth: true
                AUHostView { auHost: panel.engine ? panel.engine.auHost : null; Layout.fillWidth: true }
            }
            HostedModule {
                objectName: "stemSeparatorModule"
                letter: "G"; number: "07"; title: "Separación de stems"
                Layout.fillWidth: true
                StemSeparatorView { stemSeparator: panel.engine ? panel.engine.stemSeparator : null; Layout.fillWidth: true }
            }
            HostedModule {
                objectName: "stemStudioModule"
                letter: "H"; number: "08"; title: "Stem Studio"
                Layout.fillWidth: true
                StemStudioLauncher { Layout.fillWidth: true }
            }
            HostedModule {
                objectName: "stereoEQModule"
                letter: "I"; number: "09"; title: "EQ estéreo"
                Layout.fillWidth: true
                StereoEQView { stereoEQ: panel.engine ? panel.engine.stereoEQ : null; Layout.fillWidth: true }
            }
            HostedModule {
                objectName: "studioModule"
                letter: "J"; number: "10"; title: "Estudio de grabación"
                Layout.fillWidth: true
                StudioLauncher { audioEngine: panel.engine; Layout.fillWidth: true }
            }
            Loader {
                objectName: "apiModule"
                sourceComponent: panel.apiModule ? panel.apiModule : apiPlaceholder
                Layout.fillWidth: true
            }
        }
    }

    Component {
        id: apiPlaceholder
        HostedModule {
            letter: "K"; number: "11"; title: "API HTTP"
            HostedPlaceholder { viewName: "ApiModule" }
        }
    }
}
