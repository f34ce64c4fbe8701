// A segmented level meter: `blocks` square-cornered blocks, 3 apart, sharing
// the width; lit, empty or limit-marked by BlockBarRule.
import Pelorin.Kit
import QtQuick

Item {
    id: bar
    property real fraction: 0
    property var limitFraction: undefined
    property int blocks: 16
    property real blockHeight: 8

    readonly property real blockWidth: blocks > 0 ? Math.max(0, (width - 3 * (blocks - 1)) / blocks) : 0
    readonly property real limitOrNaN: limitFraction === undefined || limitFraction === null ? NaN : limitFraction

    implicitHeight: blockHeight
    implicitWidth: 120

    Repeater {
        model: Math.max(0, bar.blocks)
        Rectangle {
            readonly property int look: BlockBarRule.look(index, bar.blocks, bar.fraction, bar.limitOrNaN)
            x: index * (bar.blockWidth + 3)
            y: (bar.height - height) / 2
            width: bar.blockWidth
            height: bar.blockHeight
            color: look === BlockBarRule.Limit ? Palette.signal
                 : look === BlockBarRule.Lit ? Palette.chipBackground : Palette.sunken
            border.width: look === BlockBarRule.Empty ? UiScale.line : 0
            border.color: Palette.hairline
        }
    }
}
