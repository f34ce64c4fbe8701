// One studio track: colour bar, name, waveform with the play position,
// volume, mute and solo chips and the save button.
import Pelorin.Kit
import Pelorin.Stems
import QtQuick
import QtQuick.Layouts

RowLayout {
    id: row
    property QtObject session
    property string stemId
    property string name
    property int colorIndex: -1
    property real volume: 1
    property bool muted: false
    property bool soloed: false
    property var peaks: []
    readonly property color stemColor: colorIndex >= 0 ? Palette.bandColor(colorIndex) : Palette.inkFaint

    spacing: 10

    Rectangle {
        objectName: "colorBar"
        implicitWidth: 4
        implicitHeight: 24
        color: row.stemColor
    }
    Text {
        objectName: "name"
        text: row.name
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.weight: Font.Medium
        color: Palette.ink
        elide: Text.ElideRight
        Layout.preferredWidth: 70
    }
    Rectangle {
        color: Palette.sunken
        border.width: 1
        border.color: Palette.hairline
        Layout.fillWidth: true
        Layout.preferredHeight: 36
        StemWaveform {
            objectName: "waveform"
            anchors.fill: parent
            peaks: row.peaks
            color: row.stemColor
            muted: row.muted
            positionColor: Palette.signal
            position: row.session && row.session.duration > 0 ? row.session.currentTime / row.session.duration : 0
        }
    }
    StemSlider {
        objectName: "volume"
        from: 0
        to: 1.5
        value: row.volume
        tint: row.muted ? Palette.inkFaint : Palette.chipBackground
        Layout.preferredWidth: 90
        onUserMoved: value => row.session.setVolume(row.stemId, value)
    }
    StemChip {
        objectName: "mute"
        letter: "M"
        on: row.muted
        onColor: Palette.signal
        onClicked: row.session.toggleMute(row.stemId)
    }
    StemChip {
        objectName: "solo"
        letter: "S"
        on: row.soloed
        onColor: Palette.chipBackground
        onClicked: row.session.toggleSolo(row.stemId)
    }
    Rectangle {
        objectName: "save"
        implicitWidth: 22
        implicitHeight: 22
        color: "transparent"
        border.width: 1
        border.color: Palette.hairlineStrong
        SymbolIcon {
            anchors.centerIn: parent
            name: "square.and.arrow.up"
            pointSize: 13
            weight: Font.Bold
            color: Palette.inkSoft
        }
        MouseArea {
            anchors.fill: parent
            onClicked: row.session.saveStem(row.stemId)
        }
    }
}
