// One large fader of the basic equalizer: a dB scale, a fill from 0 dB to the
// value, a thumb, a double-click reset and the value readout. The value
// belongs to the owner: the fader asks for new values with valueRequested.
import Pelorin.Kit
import Pelorin.MainWindow
import QtQuick

Column {
    id: fader
    property string label
    property string freqLabel
    property real value: 0
    // The value as the readout prints it ("%+.1f dB"), made by the owner.
    property string readout: Format.number("%+.1f dB", value)
    property color color: Palette.signal
    signal valueRequested(real value)

    readonly property real trackHeight: 220
    readonly property real trackWidth: 4
    readonly property real thumbWidth: 26
    readonly property real thumbHeight: 14
    property real dragOffset: 0
    property real dragStartValue: 0

    readonly property real valuePosition: BasicEqualizer.position(value)
    readonly property real zeroPosition: BasicEqualizer.position(0)

    spacing: 10

    CapsLabel {
        objectName: "label"
        anchors.horizontalCenter: parent.horizontalCenter
        text: fader.label
        size: 13
        color: Palette.ink
    }

    Item {
        id: control
        objectName: "control"
        width: fader.width
        height: fader.trackHeight

        // The scale: +12 at the top edge, -12 at the bottom edge, 16 right of centre.
        Item {
            id: scale
            width: 50
            height: fader.trackHeight
            x: (control.width - width) / 2 + 16
            Repeater {
                model: [12, 6, 0, -6, -12]
                Row {
                    readonly property real rowHeight: levelText.implicitHeight
                    y: index * (fader.trackHeight - rowHeight) / 4
                    x: (scale.width - width) / 2
                    spacing: 6
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: modelData === 0 ? 20 : 12
                        height: 1
                        color: modelData === 0 ? Palette.hairlineStrong : Palette.hairline
                    }
                    Text {
                        id: levelText
                        width: 24
                        text: Format.number(modelData > 0 ? "+%lld" : "%lld", modelData)
                        textFormat: Text.PlainText
                        font.family: KitFonts.mono
                        font.pixelSize: 11
                        color: Palette.inkFaint
                    }
                }
            }
        }
        Rectangle {
            objectName: "track"
            x: (control.width - width) / 2
            width: fader.trackWidth
            height: fader.trackHeight
            color: Palette.sunken
            border.width: 1
            border.color: Palette.hairline
        }
        Rectangle {
            objectName: "fill"
            readonly property real lo: Math.min(fader.valuePosition, fader.zeroPosition)
            readonly property real hi: Math.max(fader.valuePosition, fader.zeroPosition)
            x: (control.width - width) / 2
            y: (1 - hi) * fader.trackHeight
            width: fader.trackWidth
            height: (hi - lo) * fader.trackHeight
            color: fader.color
        }
        Rectangle {
            objectName: "thumb"
            x: (control.width - width) / 2
            y: (1 - fader.valuePosition) * fader.trackHeight - height / 2
            width: fader.thumbWidth
            height: fader.thumbHeight
            color: Palette.chipBackground
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                height: 2
                color: fader.color
            }
        }
        MouseArea {
            anchors.fill: parent
            property real pressX: 0
            property real pressY: 0
            property bool dragging: false
            onPressed: (mouse) => { pressX = mouse.x; pressY = mouse.y; dragging = false }
            onPositionChanged: (mouse) => {
                const dy = mouse.y - pressY
                if (!dragging && Math.hypot(mouse.x - pressX, dy) < 1) return
                dragging = true
                if (fader.dragOffset === 0) fader.dragStartValue = fader.value
                fader.dragOffset = dy
                fader.valueRequested(BasicEqualizer.dragValue(fader.dragStartValue, dy))
            }
            onReleased: { dragging = false; fader.dragOffset = 0 }
            onCanceled: { dragging = false; fader.dragOffset = 0 }
            onDoubleClicked: {
                fader.dragStartValue = 0
                fader.valueRequested(0)
            }
        }
    }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 2
        Text {
            objectName: "readout"
            anchors.horizontalCenter: parent.horizontalCenter
            text: fader.readout
            textFormat: Text.PlainText
            font.family: KitFonts.mono
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: fader.value !== 0 ? Palette.signal : Palette.ink
        }
        Text {
            objectName: "freqLabel"
            visible: fader.freqLabel.length > 0
            anchors.horizontalCenter: parent.horizontalCenter
            text: fader.freqLabel
            textFormat: Text.PlainText
            font.family: KitFonts.mono
            font.pixelSize: 12
            color: Palette.inkFaint
        }
    }
}
