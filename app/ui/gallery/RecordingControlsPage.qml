// The floating controls panel over a plain backdrop.
import Pelorin.Kit
import Pelorin.Recording
import QtQuick

Rectangle {
    property alias controller: controls.controller
    color: Palette.sunken
    implicitWidth: 260
    implicitHeight: 80
    RecordingControlsView {
        id: controls
        anchors.centerIn: parent
        width: 220
        height: 40
    }
}
