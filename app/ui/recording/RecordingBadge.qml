// The running time of a recording in the panel's header: a red dot and the
// time, outlined. The dot's opacity is 0.3 while the shown recorder is
// paused and 1 otherwise. A change of the paused state while the badge shows
// animates it from the old opacity to the new one over 0.8 s, easing in and
// out, and back again, for as long as the badge shows. A badge that comes
// on screen shows its dot still, at the opacity of the state it finds.
import Pelorin.Kit
import QtQuick

Rectangle {
    id: badge
    property string text
    property bool paused: false
    readonly property real dotOpacity: opacityWhen(paused)
    readonly property bool pulsing: pulse.running

    color: "transparent"
    border.width: 1
    border.color: Palette.hairlineStrong
    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 8

    // From `paused` itself: in its change handler, a binding on it (such
    // as dotOpacity) may not have followed yet.
    function opacityWhen(isPaused) {
        return isPaused ? 0.3 : 1.0
    }

    function rest() {
        pulse.stop()
        dot.opacity = opacityWhen(paused)
    }

    // The first value of `paused` is no change.
    Component.onCompleted: rest()
    onPausedChanged: {
        if (!visible) {
            rest()
            return
        }
        pulse.stop()
        pulse.from = opacityWhen(!paused)
        pulse.to = opacityWhen(paused)
        pulse.start()
    }
    onVisibleChanged: rest()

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

    // Ease in and out as a cubic curve through (0.42, 0) and (0.58, 1).
    SequentialAnimation {
        id: pulse
        objectName: "pulse"
        property real from: 1.0
        property real to: 0.3
        loops: Animation.Infinite
        NumberAnimation {
            objectName: "pulseThere"
            target: dot
            property: "opacity"
            from: pulse.from
            to: pulse.to
            duration: 800
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        }
        NumberAnimation {
            objectName: "pulseBack"
            target: dot
            property: "opacity"
            from: pulse.to
            to: pulse.from
            duration: 800
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        }
    }
}
