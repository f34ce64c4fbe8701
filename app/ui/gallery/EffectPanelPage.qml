// A gallery page for one of the effect panels: a sidebar module at every zoom
// of the popover's sidebar, under its module header, or (the expert graph)
// at the size of the popover's editor, or (a unit's controls) at its
// window's size.
import Pelorin.Kit
import Pelorin.Effects
import Pelorin.Sidebar
import QtQuick
import QtQuick.Layouts

Rectangle {
    id: page
    // "expert", "spatial", "stereo", "chain" or "unit".
    property string panel
    property QtObject model
    property QtObject analyzer
    property bool showPicker: false
    readonly property bool wide: panel === "expert" || panel === "unit"

    color: Palette.paper
    // The expert graph as the popover's main column shows it below the mix
    // strip and the header; a unit's window at its opening size.
    implicitWidth: panel === "expert" ? 599 : wide ? 600 : columns.implicitWidth + 32
    implicitHeight: panel === "expert" ? 584 : wide ? 400 : columns.implicitHeight + 32

    Loader {
        anchors.fill: parent
        active: page.wide
        sourceComponent: page.panel === "expert" ? expert : unit
    }
    SidebarColumns {
        id: columns
        visible: !page.wide
        x: 16
        y: 16
        module: page.wide ? null : page.panel === "spatial" ? spatial : page.panel === "stereo" ? stereo : chain
    }
    Component { id: expert; ExpertEqualizerView { equalizer: page.model; analyzer: page.analyzer } }
    Component { id: unit; UnitControlsView { parameters: page.model } }
    Component {
        id: spatial
        HostedModule {
            letter: "E"; number: "05"; title: "Audio espacial"
            SpatialAudioView { spatialAudio: page.model; Layout.fillWidth: true }
        }
    }
    Component {
        id: stereo
        HostedModule {
            letter: "I"; number: "09"; title: "EQ estéreo"
            StereoEQView { stereoEQ: page.model; Layout.fillWidth: true }
        }
    }
    Component {
        id: chain
        HostedModule {
            letter: "F"; number: "06"; title: "Plugins AU"
            AUHostView { auHost: page.model; showingPicker: page.showPicker; Layout.fillWidth: true }
        }
    }
}
