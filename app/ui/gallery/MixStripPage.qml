// The mix strip over three playing applications (one muted, two with
// remembered volumes), as wide as the main column.
import Pelorin.Kit
import Pelorin.Sidebar
import QtQuick

Rectangle {
    property QtObject mixModel
    color: Palette.paper
    implicitWidth: 860
    implicitHeight: 30

    MixStrip {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        mixModel: parent.mixModel
        outputLevel: 0.5
    }
}
