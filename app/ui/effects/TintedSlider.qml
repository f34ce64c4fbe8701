// A plain slider with its filled part in the signal colour; `small` gives
// the compact look of the sidebar modules.
import Pelorin.Kit
import QtQuick
import QtQuick.Controls.Basic

Slider {
    id: slider
    property bool small: false
    implicitHeight: small ? 16 : 20

    background: Item {
        x: slider.leftPadding
        y: slider.topPadding + slider.availableHeight / 2 - height / 2
        width: slider.availableWidth
        height: slider.small ? 3 : 4
        Rectangle { anchors.fill: parent; color: Palette.sunken; border.width: UiScale.line; border.color: Palette.hairline }
        Rectangle {
            width: slider.visualPosition * parent.width
            height: parent.height
            color: Palette.signal
        }
    }
    handle: Rectangle {
        x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
        y: slider.topPadding + slider.availableHeight / 2 - height / 2
        width: slider.small ? 12 : 14
        height: width
        radius: width / 2
        color: Palette.surface
        border.width: UiScale.line
        border.color: Palette.signal
    }
}
