// The panel's small slider: a 4-point track filled in `tint` up to the knob.
// In a row it asks for little and takes what the texts beside it leave, so
// they keep their size while there is room; it never goes below 32 points.
import Pelorin.Kit
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

Slider {
    id: slider
    property color tint: Palette.chipBackground

    implicitHeight: 18
    padding: 0
    Layout.preferredWidth: 40
    Layout.minimumWidth: 32
    opacity: enabled ? 1 : 0.45

    background: Item {
        x: slider.leftPadding
        y: slider.topPadding + slider.availableHeight / 2 - 2
        width: slider.availableWidth
        height: 4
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
        width: 12
        height: 12
        radius: 6
        color: Palette.surface
        border.width: UiScale.line
        border.color: slider.tint
    }
}
