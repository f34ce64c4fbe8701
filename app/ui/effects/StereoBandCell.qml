// One band of the stereo equalizer panel: the frequency, an 18 x 28 bar
// whose gain grows from the centre line, and the gain. A vertical drag on
// the bar sets the gain (the full bar height is 48 dB), a double tap resets
// it to 0 dB.
import Pelorin.Kit
import Pelorin.Effects
import QtQuick

Column {
    id: cell
    property QtObject stereoEQ
    property int bandIndex: 0
    // 0 left, 1 right.
    property int channel: 0
    property real frequency: 1000
    property real gain: 0
    property bool isDragging: false
    property real dragStartGain: 0
    // 18 points; narrower where the row has less room.
    property real barWidth: StereoCellRule.barWidth

    spacing: 2
    width: barWidth

    Text {
        objectName: "frequency"
        anchors.horizontalCenter: parent.horizontalCenter
        text: Format.frequency(cell.frequency)
        textFormat: Text.PlainText
        font.family: KitFonts.mono
        font.pixelSize: 6
        font.weight: Font.Medium
        color: Palette.inkFaint
    }
    Item {
        objectName: "bar"
        width: cell.barWidth
        height: StereoCellRule.barHeight
        anchors.horizontalCenter: parent.horizontalCenter
        Rectangle { anchors.fill: parent; color: Palette.sunken; border.width: UiScale.line; border.color: Palette.hairline }
        Rectangle { anchors.centerIn: parent; width: parent.width; height: UiScale.line; color: Palette.hairlineStrong }
        Rectangle {
            objectName: "gainBar"
            readonly property real h: StereoCellRule.barHeight * 0.5 * Math.abs(cell.gain) / 24
            width: Math.max(2, cell.barWidth - 6)
            height: StereoCellRule.gainBarHeight(cell.gain)
            anchors.horizontalCenter: parent.horizontalCenter
            y: parent.height / 2 - height / 2 + (cell.gain >= 0 ? -h / 2 : h / 2)
            color: cell.gain !== 0 ? Palette.signal : Palette.inkFaint
        }
        MouseArea {
            objectName: "barArea"
            anchors.fill: parent
            preventStealing: true
            property point pressAt
            onPressed: (mouse) => { pressAt = Qt.point(mouse.x, mouse.y) }
            onPositionChanged: (mouse) => {
                const dy = mouse.y - pressAt.y
                if (!cell.isDragging) {
                    if (Math.hypot(mouse.x - pressAt.x, dy) < 1) return
                    cell.isDragging = true
                    cell.dragStartGain = cell.gain
                }
                StereoCellRule.setGain(cell.stereoEQ, cell.bandIndex, cell.channel,
                                       StereoCellRule.dragGain(cell.dragStartGain, dy))
            }
            onReleased: cell.isDragging = false
            onCanceled: cell.isDragging = false
            onDoubleClicked: StereoCellRule.setGain(cell.stereoEQ, cell.bandIndex, cell.channel, 0)
        }
    }
    Text {
        objectName: "gainLabel"
        anchors.horizontalCenter: parent.horizontalCenter
        text: Format.number("%+.0f", cell.gain)
        textFormat: Text.PlainText
        font.family: KitFonts.mono
        font.pixelSize: 6
        font.weight: Font.Medium
        color: cell.gain !== 0 ? Palette.ink : Palette.inkFaint
    }
}
