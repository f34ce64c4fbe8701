// The Studio launcher as the control panel's module shows it.
import Pelorin.Kit
import Pelorin.Recording
import QtQuick

Rectangle {
    color: Palette.paper
    implicitWidth: 300
    implicitHeight: launcher.implicitHeight
    StudioLauncher {
        id: launcher
        anchors.fill: parent
    }
}
