// A gallery page for one of the effect panels: the panel on the surface of
// a sidebar module (or, for the expert graph, at the main view's size).
import Pelorin.Kit
import Pelorin.Effects
import QtQuick

Rectangle {
    id: page
    // "expert", "spatial", "stereo", "chain" or "unit".
    property string panel
    property QtObject model
    property QtObject analyzer
    property bool showPicker: false
    readonly property bool wide: panel === "expert" || panel === "unit"

    color: wide ? Palette.paper : Palette.surface
    // The expert graph at the floating window's editor size; the modules at
    // the sidebar's width.
    implicitWidth: panel === "expert" ? 900 : wide ? 600 : 280
    implicitHeight: wide ? (panel === "expert" ? 460 : 400) : (loader.item ? loader.item.implicitHeight : 0) + 24

    Loader {
        id: loader
        x: page.wide || page.panel === "stereo" ? 0 : 12
        y: page.wide || page.panel === "stereo" ? 0 : 12
        width: page.width - 2 * x
        height: page.wide ? page.height : item.implicitHeight
        sourceComponent: page.panel === "expert" ? expert : page.panel === "spatial" ? spatial
                       : page.panel === "stereo" ? stereo : page.panel === "chain" ? chain : unit
    }
    Component { id: expert; ExpertEqualizerView { equalizer: page.model; analyzer: page.analyzer } }
    Component { id: spatial; SpatialAudioView { spatialAudio: page.model } }
    Component { id: stereo; StereoEQView { stereoEQ: page.model } }
    Component { id: chain; AUHostView { auHost: page.model; showingPicker: page.showPicker } }
    Component { id: unit; UnitControlsView { parameters: page.model } }
}
