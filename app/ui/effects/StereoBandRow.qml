// One channel's row of the stereo equalizer panel: its letter and one cell
// per band of that side, in list order. The bars are 18 points wide where
// the row has room and narrower (down to 10) where it has not; a row that
// still does not fit scrolls sideways.
import Pelorin.Kit
import Pelorin.Effects
import QtQuick
import QtQuick.Layouts

RowLayout {
    id: row
    property string label
    property int channel: 0
    property var bands
    property QtObject stereoEQ
    readonly property int count: cells.count
    readonly property real cellSpacing: 2
    readonly property real cellRoom: width - 14 - spacing
    readonly property real barWidth: count > 0
        ? Math.max(10, Math.min(StereoCellRule.barWidth, (cellRoom - cellSpacing * (count - 1)) / count))
        : StereoCellRule.barWidth
    spacing: 4

    Text {
        text: row.label
        textFormat: Text.PlainText
        font.family: KitFonts.mono
        font.pixelSize: 13
        font.bold: true
        color: Palette.signal
        Layout.preferredWidth: 14
    }
    Flickable {
        objectName: "cellScroller"
        Layout.fillWidth: true
        Layout.minimumWidth: 0
        Layout.preferredWidth: row.count * StereoCellRule.barWidth + row.cellSpacing * Math.max(0, row.count - 1)
        Layout.preferredHeight: cellRow.implicitHeight
        contentWidth: cellRow.implicitWidth
        contentHeight: cellRow.implicitHeight
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentWidth > width + 0.5
        clip: true
        Row {
            id: cellRow
            spacing: row.cellSpacing
            Repeater {
                id: cells
                objectName: "cells"
                model: row.bands
                StereoBandCell {
                    stereoEQ: row.stereoEQ
                    bandIndex: model.bandIndex
                    channel: row.channel
                    frequency: model.frequency
                    gain: model.gain
                    barWidth: row.barWidth
                }
            }
        }
    }
}
