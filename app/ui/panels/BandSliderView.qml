// One band of the graphic equalizer: frequency, fader, gain and Q, 44 wide.
import Pelorin.Kit
import Pelorin.Panels
import QtQuick

Column {
    id: band
    property real gain: 0
    property color bandColor: Palette.signal
    property string frequencyLabel
    property string gainLabel
    property string qLabel
    signal gainRequested(real value)

    width: 44
    spacing: 6

    Text {
        objectName: "frequency"
        anchors.horizontalCenter: parent.horizontalCenter
        text: band.frequencyLabel
        textFormat: Text.PlainText
        font.family: KitFonts.mono
        font.pixelSize: 12
        font.weight: Font.DemiBold
        color: band.bandColor
    }
    GraphicBandFader {
        objectName: "fader"
        anchors.horizontalCenter: parent.horizontalCenter
        width: 40
        height: trackHeight
        trackHeight: 80
        gain: band.gain
        color: band.bandColor
        onGainRequested: (value) => band.gainRequested(value)
    }
    Text {
        objectName: "gain"
        anchors.horizontalCenter: parent.horizontalCenter
        text: band.gainLabel
        textFormat: Text.PlainText
        font.family: KitFonts.mono
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: band.gain !== 0 ? Palette.ink : Palette.inkFaint
    }
    Text {
        objectName: "q"
        anchors.horizontalCenter: parent.horizontalCenter
        text: band.qLabel
        textFormat: Text.PlainText
        font.family: KitFonts.mono
        font.pixelSize: 11
        font.weight: Font.Medium
        color: Palette.inkFaint
    }
}
