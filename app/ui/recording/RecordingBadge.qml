// The running time of a recording in the panel's header: a red dot and the
// time, outlined. The dot rests at 0.3 while paused and at 1 otherwise;
// once the paused state has changed it keeps pulsing between the two.
import Pelorin.Kit
import QtQuick

Rectangle {
    id: badge
    property string text
    property bool paused: false
    readonly property real dotOpacity: paused ? 0.3 : 1.0
    readonly property bool pulsing: pulse.running

    color: "transparent"
    border.width: 1
    border.color: Palette.hairlineStrong
    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 8

    onPausedChanged: {
        pulse.stop()
        pulse.from = paused ? 1.0 : 0.3
        pulse.to = dotOpacity
        pulse.restart()
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Rectangle {
            id: dot
            objectName: "dot"
            width: 7
            height: 7
            radius: 3.5
            color: Palette.signal
            opacity: badge.dotOpacity
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            objectName: "time"
            text: badge.text
            textFormat: Text.PlainText
            font.family: KitFonts.mono
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: Palette.signal
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    SequentialAnimation {
        id: pulse
        property real from: 1.0
        property real to: 0.3
        loops: Animation.Infinite
        NumberAnimation { target: dot; property: "opacity"; from: pulse.from; to: pulse.to; duration: 800; easing.type: Easing.InOutQuad }
        NumberAnimation { target: dot; property: "opacity"; from: pulse.to; to: pulse.from; duration: 800; easing.type: Easing.InOutQuad }
    }
}
