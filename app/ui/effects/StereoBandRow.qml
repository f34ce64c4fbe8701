// One channel's row of the stereo equalizer panel: its letter and one cell
// per band of that side, in list order.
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
    Row {
        spacing: 2
        Repeater {
            objectName: "cells"
            model: row.bands
            StereoBandCell {
                stereoEQ: row.stereoEQ
                bandIndex: model.bandIndex
                channel: row.channel
                frequency: model.frequency
                gain: model.gain
            }
        }
    }
}
