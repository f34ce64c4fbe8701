// Pause or resume: "pause.fill" while running, "play.fill" while paused, in
// an outlined square that takes the click everywhere.
import Pelorin.Kit
import QtQuick

Rectangle {
    id: button
    property bool paused: false
    property real side: 34
    signal clicked()

    implicitWidth: side
    implicitHeight: side
    color: "transparent"
    border.width: 1
    border.color: Palette.hairlineStrong

    SymbolIcon {
        objectName: "symbol"
        anchors.centerIn: parent
        name: button.paused ? "play.fill" : "pause.fill"
        pointSize: 13
        color: Palette.ink
    }
    MouseArea {
        anchors.fill: parent
        onClicked: button.clicked()
    }
}
