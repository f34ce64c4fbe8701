// One clip on the timeline: its name and trimmed length on a block as wide
// as that length at the strip's scale (at least 40 points), a trim handle at
// each end, a delete control in the corner, and the whole block dragged to
// reorder. Gestures name the clip they started on, whatever the block shows
// later.
import Pelorin.Kit
import QtQuick
import Pelorin.Editor

Item {
    id: block
    property var info
    property TimelineStripModel strip
    property Item trackItem
    readonly property string clipId: info ? info.id : ""
    readonly property bool lifted: strip.reorderClipId !== "" && strip.reorderClipId === clipId

    objectName: "clipBlock_" + (info ? info.name : "")
    width: info ? info.width : 40
    height: 56
    clip: true
    z: lifted ? 1 : 0
    transform: Translate { x: block.lifted ? block.strip.reorderOffset : 0 }

    Rectangle {
        anchors.fill: parent
        color: Palette.surface
        border.width: 1
        border.color: Palette.hairlineStrong
    }
    // Reorder: the whole block, from 8 points of movement.
    MouseArea {
        objectName: "reorderArea"
        anchors.fill: parent
        property real startX
        property string draggedId
        property bool active: false
        onPressed: mouse => {
            startX = mapToItem(block.trackItem, mouse.x, 0).x
            draggedId = block.clipId
            active = false
        }
        onPositionChanged: mouse => {
            const dx = mapToItem(block.trackItem, mouse.x, 0).x - startX
            if (!active && Math.abs(dx) < 8) return
            active = true
            block.strip.reorderDragChanged(draggedId, dx, block.strip.pixelsPerSecond)
        }
        onReleased: mouse => {
            // A click without a drag seeks, as on the rest of the track.
            if (active) block.strip.reorderDragEnded()
            else block.strip.seekToLocation(mapToItem(block.trackItem, mouse.x, 0).x)
            active = false
        }
    }
    Column {
        anchors.centerIn: parent
        width: parent.width - 28
        spacing: 2
        Text {
            objectName: "name"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: block.info ? block.info.name : ""
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: Palette.ink
            elide: Text.ElideMiddle
            maximumLineCount: 1
        }
        Text {
            objectName: "length"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: block.info ? block.info.label : ""
            font.family: KitFonts.mono
            font.pixelSize: 11
            font.weight: Font.Medium
            color: Palette.inkFaint
        }
    }
    Handle { objectName: "leadingHandle"; edge: TimelineStripModel.Leading; x: 0 }
    Handle { objectName: "trailingHandle"; edge: TimelineStripModel.Trailing; x: block.width - 9 }

    Rectangle {
        objectName: "deleteControl"
        x: block.width - 4 - width
        y: 4
        width: 16
        height: 16
        color: Palette.signal
        SymbolIcon {
            anchors.centerIn: parent
            name: "xmark"
            pointSize: 11
            weight: Font.Bold
            color: Palette.chipInk
        }
        MouseArea {
            anchors.fill: parent
            onClicked: block.strip.deleteClipRequested(block.clipId)
        }
    }

    // A 5 × 40 bar padded 2 on each side; it takes the pointer 8 points
    // beyond that frame.
    component Handle: Item {
        id: handle
        property int edge
        width: 9
        height: 40
        anchors.verticalCenter: parent.verticalCenter
        Rectangle {
            x: 2
            width: 5
            height: parent.height
            color: Palette.chipBackground
        }
        MouseArea {
            anchors.fill: parent
            anchors.margins: -8
            property real startX
            property string draggedId
            property bool active: false
            onPressed: mouse => {
                startX = mapToItem(block.trackItem, mouse.x, 0).x
                draggedId = block.clipId
                active = false
            }
            onPositionChanged: mouse => {
                const dx = mapToItem(block.trackItem, mouse.x, 0).x - startX
                if (!active && Math.abs(dx) < 1) return
                active = true
                block.strip.trimDragChanged(draggedId, handle.edge, dx, block.strip.pixelsPerSecond)
            }
            onReleased: {
                if (active) block.strip.trimDragEnded()
                active = false
            }
        }
    }
}
