// The timeline: the clips as blocks in playback order, sized by a scale that
// fits their full source lengths into the track, a playhead at the preview's
// current time, and a tool column with "Cortar" and the add-clip button.
// A click or a drag on the track seeks; blocks are trimmed at their handles
// and dragged to a new place.
import Pelorin.Kit
import QtQuick
import QtQuick.Controls
import Pelorin.Editor

Item {
    id: strip
    property alias timeline: stripModel.timeline
    property alias player: stripModel.player
    property alias compositionVersion: stripModel.compositionVersion
    readonly property TimelineStripModel model: stripModel
    signal trimChanged()
    signal addClip()
    signal deleteClip(string clipId)

    implicitHeight: 80

    TimelineStripModel {
        id: stripModel
        minDuration: 0.5
        blockSpacing: 4
        addButtonWidth: 56
        contentWidth: content.width
        onTrimChanged: strip.trimChanged()
        onAddClipRequested: strip.addClip()
        onDeleteClipRequested: clipId => strip.deleteClip(clipId)
    }
    Component.onCompleted: stripModel.registerTimeObserver()
    Component.onDestruction: stripModel.removeTimeObserver()

    Item {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: (parent.height - 64) / 2
        anchors.bottomMargin: (parent.height - 64) / 2

        Item {
            id: track
            objectName: "track"
            x: 0
            width: content.width - stripModel.addButtonWidth - stripModel.blockSpacing
            height: content.height

            // Seeking: any click or drag on the track, gaps included.
            MouseArea {
                objectName: "seekArea"
                anchors.fill: parent
                onPressed: mouse => stripModel.seekToLocation(mouse.x)
                onPositionChanged: mouse => { if (pressed) stripModel.seekToLocation(mouse.x) }
            }
            Row {
                id: blocks
                objectName: "blocks"
                spacing: stripModel.blockSpacing
                anchors.verticalCenter: parent.verticalCenter
                Repeater {
                    id: blockRepeater
                    // A count: an edit under a drag must not rebuild the block
                    // that holds the pointer.
                    model: stripModel.blocks.length
                    delegate: ClipBlock {
                        required property int index
                        info: stripModel.blocks[index]
                        strip: stripModel
                        trackItem: track
                    }
                }
            }
            Rectangle {
                objectName: "playhead"
                x: stripModel.playheadX
                width: 2
                height: parent.height
                color: Palette.signal
            }
        }
        Column {
            objectName: "tools"
            x: track.width + stripModel.blockSpacing
            anchors.verticalCenter: parent.verticalCenter
            spacing: stripModel.blockSpacing
            ToolButton {
                objectName: "splitButton"
                symbol: "scissors"
                caption: "Cortar"
                help: "Cortar el clip en la posición del cursor"
                enabled: stripModel.canSplit
                ink: enabled ? Palette.signal : Palette.inkFaint
                outline: enabled ? Palette.signal : Palette.hairlineStrong
                onClicked: stripModel.splitAtPlayhead()
            }
            ToolButton {
                objectName: "addClipButton"
                symbol: "plus"
                caption: "Clip"
                help: "Agregar un clip"
                ink: Palette.inkSoft
                outline: Palette.hairlineStrong
                onClicked: stripModel.addClipRequested()
            }
        }
    }

    component ToolButton: Rectangle {
        id: tool
        property string symbol
        property string caption
        property string help
        property color ink
        property color outline
        signal clicked()
        width: stripModel.addButtonWidth
        height: 26
        color: "transparent"
        border.width: 1
        border.color: outline
        Column {
            anchors.centerIn: parent
            spacing: 2
            SymbolIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: tool.symbol
                pointSize: 13
                weight: Font.DemiBold
                color: tool.ink
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: tool.caption
                font.pixelSize: 10
                font.bold: true
                font.letterSpacing: 0.4
                font.capitalization: Font.AllUppercase
                color: tool.ink
            }
        }
        MouseArea {
            anchors.fill: parent
            enabled: tool.enabled
            hoverEnabled: true
            onClicked: tool.clicked()
            ToolTip.visible: containsMouse
            ToolTip.delay: 700
            ToolTip.text: tool.help
        }
    }
}
