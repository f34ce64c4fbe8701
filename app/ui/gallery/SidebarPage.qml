// The whole control-panel column, `panelWidth` wide, at the page's zoom, over a
// stand-in engine: volume in boost, a limit above 100 %, balance to the
// left, a headset output, the microphone on with some level.
import Pelorin.Kit
import Pelorin.Sidebar
import QtQuick

Item {
    id: page
    property QtObject model
    property real zoom: 1
    property real panelWidth: 260

    implicitWidth: panelWidth
    implicitHeight: panel.implicitHeight

    QtObject {
        id: engine
        property int currentPresetIndex: 3
        property real volume: 1.2
        property bool isMuted: false
        property real maxVolume: 1.3
        property real balance: -0.3
        property real displayOutputPeak: 0.72
        property real displayMicPeak: 0.35
        property bool micEnabled: true
        property var inputDevices: [6]
        property int selectedInputDeviceID: 6
        property real micVolume: 0.8
        property var outputDevices: [3, 4]
        property int selectedOutputDeviceID: 4
        property bool micPermissionDenied: true
    }

    Component.onCompleted: if (model) model.engine = engine

    ControlPanel {
        id: panel
        anchors.fill: parent
        engine: engine
        model: page.model
        UiScale.value: page.zoom
    }
}
