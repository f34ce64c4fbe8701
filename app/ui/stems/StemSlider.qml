// The stem views' small slider: a thin track filled up to the value in
// `tint`, with a small round handle. moved(value) reports each change the
// user makes; the value itself belongs to the caller.
import Pelorin.Kit
import QtQuick
import QtQuick.Controls.Basic

Slider {
    id: slider
    property color tint: Palette.chipBackground
    signal userMoved(real value)

    implicitHeight: 18
    onMoved: userMoved(value)

    background: Item {
        x: slider.leftPadding
        y: slider.topPadding + slider.availableHeight / 2 - 1.5
        width: slider.availableWidth
        height: 3
        Rectangle { anchors.fill: parent; color: Palette.sunken; border.width: UiScale.line; border.color: Palette.hairline }
        Rectangle {
            objectName: "fill"
            width: slider.visualPosition * parent.width
            height: parent.height
            color: slider.tint
        }
    }
    handle: Rectangle {
        x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
        y: slider.topPadding + slider.availableHeight / 2 - height / 2
        width: 11
        height: 11
        radius: 5.5
        color: Palette.surface
        border.width: UiScale.line
        border.color: slider.enabled ? slider.tint : Palette.hairlineStrong
    }
}
