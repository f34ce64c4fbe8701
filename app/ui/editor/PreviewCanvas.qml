// The live picture of the export's look: the background, the video area
// inset by the padding and shaped like the video with rounded corners and a
// shadow, and the image overlays above it, which are selected with a click
// and moved by dragging.
import Pelorin.Kit
import QtQuick
import Pelorin.Editor

Item {
    id: canvas
    required property EditorViewModel editor
    readonly property var settings: editor.settings
    // The aspect is read here so that the binding follows it: a portrait or
    // 4:3 video reshapes the video area the moment it loads.
    readonly property real videoAspect: editor.videoAspect
    readonly property size videoSize: videoAspect > 0 ? editor.fittedVideoSize(width, height, settings.padding)
                                                      : Qt.size(0, 0)
    readonly property real vw: videoSize.width
    readonly property real vh: videoSize.height
    readonly property real ox: (width - vw) / 2
    readonly property real oy: (height - vh) / 2
    readonly property int backgroundType: settings.backgroundType

    clip: true

    EditorSidebarModel { id: looks; editor: canvas.editor }

    // Background.
    PresetGradient {
        objectName: "gradientBackground"
        anchors.fill: parent
        visible: canvas.backgroundType === 0
        preset: looks.gradients[Math.max(0, looks.selectedGradient)]
    }
    Rectangle {
        objectName: "solidBackground"
        anchors.fill: parent
        visible: canvas.backgroundType === 1
        color: canvas.settings.solidColor
    }
    Rectangle {
        anchors.fill: parent
        visible: canvas.backgroundType === 2
        color: Palette.surface
        PictureItem {
            objectName: "imageBackground"
            anchors.fill: parent
            fillMode: PictureItem.Crop
            source: canvas.backgroundType === 2 ? canvas.settings.backgroundImageURL : ""
        }
    }
    CheckerboardItem {
        objectName: "checkerboard"
        anchors.fill: parent
        visible: canvas.backgroundType === 3
    }

    // The video, only once there is a player.
    ShadowItem {
        objectName: "shadow"
        visible: canvas.editor.player !== null && canvas.settings.shadowEnabled
        blur: 20
        cornerRadius: canvas.settings.cornerRadius
        x: canvas.ox - blur
        y: canvas.oy - blur + 10
        width: canvas.vw + 2 * blur
        height: canvas.vh + 2 * blur
    }
    PlayerView {
        objectName: "playerView"
        visible: canvas.editor.player !== null
        player: canvas.editor.player
        cornerRadius: canvas.settings.cornerRadius
        x: canvas.ox
        y: canvas.oy
        width: canvas.vw
        height: canvas.vh
    }
    Repeater {
        // A count, not the list: a drag rewrites the list at every move and
        // must not rebuild the item under the pointer.
        model: canvas.editor.player !== null ? canvas.editor.overlays.length : 0
        delegate: Item {
            id: overlayItem
            required property int index
            readonly property var modelData: canvas.editor.overlays[index]
            readonly property bool selected: canvas.editor.selectedOverlayId === modelData.id
            objectName: "overlay_" + modelData.id
            x: canvas.ox + canvas.vw * modelData.x
            y: canvas.oy + canvas.vh * modelData.y
            width: modelData.width * canvas.vw
            height: modelData.height * canvas.vh

            PictureItem {
                anchors.fill: parent
                editor: canvas.editor
                overlayId: overlayItem.modelData.id
                opacity: overlayItem.modelData.opacity
            }
            Rectangle {
                objectName: "selectionFrame"
                anchors.fill: parent
                color: "transparent"
                border.width: UiScale.whole(1.5)
                border.color: overlayItem.selected ? Palette.signal : "transparent"
            }
            MouseArea {
                anchors.fill: parent
                property point start
                property bool dragging: false
                onPressed: mouse => {
                    start = mapToItem(canvas, mouse.x, mouse.y)
                    dragging = false
                }
                onPositionChanged: mouse => {
                    const p = mapToItem(canvas, mouse.x, mouse.y)
                    const tx = p.x - start.x, ty = p.y - start.y
                    if (!dragging && Math.hypot(tx, ty) < 10) return
                    dragging = true
                    canvas.editor.dragOverlay(overlayItem.modelData.id, tx, ty, canvas.vw, canvas.vh)
                }
                onReleased: {
                    if (dragging) canvas.editor.endOverlayDrag()
                    else canvas.editor.selectedOverlayId = overlayItem.modelData.id
                    dragging = false
                }
            }
        }
    }
}
