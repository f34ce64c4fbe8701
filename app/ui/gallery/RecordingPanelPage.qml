// The recording panel as the Studio's left column shows it: 360 wide.
import Pelorin.Kit
import Pelorin.Recording
import QtQuick

Rectangle {
    property alias recorder: view.recorder
    property alias screenRecorder: view.screenRecorder
    property alias mode: view.mode
    color: Palette.surface
    implicitWidth: 360
    implicitHeight: view.implicitHeight
    RecordingView {
        id: view
        anchors.fill: parent
    }
}
