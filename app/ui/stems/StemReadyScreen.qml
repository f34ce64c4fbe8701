// The studio's ready screen: the song's analysis, the transport with the
// mix export, and one row per stem.
import Pelorin.Kit
import Pelorin.Stems
import QtQuick
import QtQuick.Layouts

ColumnLayout {
    id: screen
    property QtObject session
    spacing: 14

    RowLayout {
        objectName: "analysis"
        visible: (screen.session ? screen.session.hasAnalysis : false)
        spacing: 24
        Layout.fillWidth: true
        Layout.topMargin: 4
        Layout.bottomMargin: 4
        Repeater {
            model: [
                { label: "BPM", value: (screen.session ? screen.session.bpmText : "") },
                { label: "Tono", value: (screen.session ? screen.session.keyText : "") },
                { label: "LUFS", value: (screen.session ? screen.session.lufsText : "") },
                { label: "Pico", value: (screen.session ? screen.session.peakText : "") }
            ]
            ColumnLayout {
                objectName: "card_" + modelData.label
                spacing: 3
                CapsLabel { text: modelData.label; size: 11; color: Palette.inkFaint }
                Text {
                    objectName: "value"
                    text: modelData.value
                    textFormat: Text.PlainText
                    font.family: KitFonts.mono
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: Palette.ink
                }
            }
        }
        Item { Layout.fillWidth: true }
    }

    RowLayout {
        objectName: "transport"
        spacing: 14
        Layout.fillWidth: true
        Rectangle {
            objectName: "playPause"
            implicitWidth: 30
            implicitHeight: 30
            color: Palette.chipBackground
            SymbolIcon {
                anchors.centerIn: parent
                name: (screen.session ? screen.session.isPlaying : false) ? "pause.fill" : "play.fill"
                pointSize: 13
                weight: Font.Bold
                color: Palette.chipInk
            }
            MouseArea {
                anchors.fill: parent
                onClicked: screen.session.togglePlay()
            }
        }
        StemSlider {
            objectName: "position"
            from: 0
            to: Math.max((screen.session ? screen.session.duration : 0), 0.01)
            value: (screen.session ? screen.session.currentTime : 0)
            tint: Palette.signal
            Layout.fillWidth: true
            onUserMoved: value => screen.session.seek(value)
        }
        Text {
            objectName: "time"
            text: StemText.time((screen.session ? screen.session.currentTime : 0)) + " / " + StemText.time((screen.session ? screen.session.duration : 0))
            textFormat: Text.PlainText
            font.family: KitFonts.mono
            font.pixelSize: 13
            font.weight: Font.Medium
            color: Palette.inkSoft
        }
        Rectangle {
            objectName: "exportMix"
            implicitWidth: exportLabel.implicitWidth + 20
            implicitHeight: exportLabel.implicitHeight + 12
            color: "transparent"
            border.width: 1
            border.color: Palette.hairlineStrong
            Row {
                id: exportLabel
                anchors.centerIn: parent
                spacing: 5
                SymbolIcon {
                    name: "square.and.arrow.up.on.square"
                    pointSize: 12
                    weight: Font.Bold
                    color: Palette.inkSoft
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: "Exportar mezcla"
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.bold: true
                    font.letterSpacing: 0.5
                    font.capitalization: Font.AllUppercase
                    color: Palette.inkSoft
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: screen.session.exportMix()
            }
        }
    }

    Text {
        objectName: "playbackMessage"
        visible: text !== ""
        text: (screen.session ? screen.session.playbackMessage : "")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: Palette.danger
        Layout.fillWidth: true
    }

    SwissDivider { Layout.fillWidth: true }

    ColumnLayout {
        objectName: "tracks"
        spacing: 8
        Layout.fillWidth: true
        Repeater {
            objectName: "trackRepeater"
            model: (screen.session ? screen.session.tracks : null)
            StemTrackRow {
                objectName: "track_" + model.stemId
                session: screen.session
                stemId: model.stemId
                name: model.name
                colorIndex: model.colorIndex
                volume: model.volume
                muted: model.muted
                soloed: model.soloed
                peaks: model.peaks
                Layout.fillWidth: true
            }
        }
    }
}
