// Play and pause, the current time, a scrubbing slider and the length of the
// preview, for the editor's one preview player.
import Pelorin.Kit
import QtQuick
import QtQuick.Layouts
import Pelorin.Editor

Rectangle {
    id: bar
    property alias player: barModel.player
    property alias compositionVersion: barModel.compositionVersion
    readonly property PlaybackBarModel model: barModel

    color: "transparent"
    implicitHeight: 44

    PlaybackBarModel { id: barModel }
    Component.onCompleted: barModel.attach()
    Component.onDestruction: barModel.detach()

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 12

        Rectangle {
            objectName: "playButton"
            implicitWidth: 34
            implicitHeight: 30
            color: barModel.isPlaying ? Palette.chipBackground : "transparent"
            border.width: 1
            border.color: Palette.hairlineStrong
            Layout.alignment: Qt.AlignVCenter
            SymbolIcon {
                objectName: "playSymbol"
                anchors.centerIn: parent
                name: barModel.isPlaying ? "pause.fill" : "play.fill"
                pointSize: 13
                color: barModel.isPlaying ? Palette.chipInk : Palette.ink
            }
            MouseArea {
                anchors.fill: parent
                onClicked: barModel.togglePlayback()
            }
        }
        Text {
            objectName: "currentTime"
            text: barModel.currentText
            font.family: KitFonts.mono
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: Palette.ink
            horizontalAlignment: Text.AlignHCenter
            Layout.preferredWidth: 52
            Layout.alignment: Qt.AlignVCenter
        }
        EditorSlider {
            objectName: "scrubber"
            from: 0
            to: barModel.sliderMaximum
            value: barModel.currentTime
            tint: Palette.signal
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            onMoved: v => barModel.scrub(v)
        }
        Text {
            objectName: "duration"
            text: barModel.durationText
            font.family: KitFonts.mono
            font.pixelSize: 13
            font.weight: Font.Medium
            color: Palette.inkFaint
            horizontalAlignment: Text.AlignHCenter
            Layout.preferredWidth: 52
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
