// A small continuous slider: a thin track filled up to the value in `tint`
// and a round knob. `moved(value)` reports every change while dragging; the
// value itself belongs to the caller.
import Pelorin.Kit
import QtQuick

Item {
    id: slider
    property real from: 0
    property real to: 1
    property real value: 0
    property color tint: Palette.chipBackground
    signal moved(real value)

    readonly property real span: to > from ? to - from : 1
    readonly property real fraction: Math.max(0, Math.min(1, (value - from) / span))

    implicitWidth: 120
    implicitHeight: 16

    Rectangle {
        objectName: "track"
        x: knob.width / 2
        width: parent.width - knob.width
        height: 3
        radius: 1.5
        anchors.verticalCenter: parent.verticalCenter
        color: Palette.hairlineStrong
        Rectangle {
            objectName: "fill"
            width: parent.width * slider.fraction
            height: parent.height
            radius: parent.radius
            color: slider.tint
        }
    }
    Rectangle {
        id: knob
        objectName: "knob"
        width: 12
        height: 12
        radius: 6
        x: (slider.width - width) * slider.fraction
        anchors.verticalCenter: parent.verticalCenter
        color: Palette.surface
        border.width: 1
        border.color: Palette.hairlineStrong
    }
    MouseArea {
        anchors.fill: parent
        function valueAt(px) {
            const usable = Math.max(1, slider.width - knob.width)
            const f = Math.max(0, Math.min(1, (px - knob.width / 2) / usable))
            return slider.from + f * (slider.to - slider.from)
        }
        onPressed: mouse => slider.moved(valueAt(mouse.x))
        onPositionChanged: mouse => { if (pressed) slider.moved(valueAt(mouse.x)) }
    }
}
