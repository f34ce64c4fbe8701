// The editor's gestures as a user makes them: seeking and splitting on the
// strip, trimming both edges, dragging a block to a new place, and tapping
// and dragging an overlay on the preview.
import QtQuick
import QtTest
import Pelorin.Editor

Item {
    id: host
    width: 900
    height: 600

    Component {
        id: stripComponent
        TimelineStrip { height: 80 }
    }
    Component {
        id: canvasComponent
        PreviewCanvas { width: 800; height: 500 }
    }
    SignalSpy { id: trimSpy; signalName: "trimChanged" }

    TestCase {
        name: "EditorGestures"
        when: windowShown

        function makeStrip(lengths, contentWidth) {
            const strip = createTemporaryObject(stripComponent, host,
                                                { timeline: fixtures.timeline(lengths), width: contentWidth + 24 })
            verify(strip)
            trimSpy.clear()
            trimSpy.target = strip
            verify(waitForRendering(strip, 60000), "strip was never drawn")
            return strip
        }
        function track(strip) { return findChild(strip, "track") }
        function blockOf(strip, name) { return findChild(strip, "clipBlock_" + name) }
        // A pointer drag in window coordinates, as a hand makes it: the item
        // may move under it.
        function drag(item, x, y, dx, dy) {
            const p = item.mapToItem(host, x, y)
            mousePress(host, p.x, p.y)
            const steps = 6
            for (let i = 1; i <= steps; ++i)
                mouseMove(host, p.x + dx * i / steps, p.y + dy * i / steps, -1, Qt.LeftButton)
            mouseRelease(host, p.x + dx, p.y + dy)
        }

        function test_clickSeeksAndCortarSplitsAtThePlayhead() {
            const strip = makeStrip([10, 30], 444)
            compare(strip.model.pixelsPerSecond, 9.6)
            mouseClick(track(strip), 192, 5)  // above the blocks: the track itself
            compare(strip.model.currentTime, 20)
            compare(findChild(strip, "playhead").x, 192)
            const split = findChild(strip, "splitButton")
            verify(split.enabled)
            mouseClick(split)
            compare(fixtures.clipNames(strip.timeline), ["clip0.mp4", "clip1.mp4", "clip1.mp4"])
            fuzzyCompare(fixtures.trimEnd(strip.timeline, 1), 10, 1e-9)
            fuzzyCompare(fixtures.trimStart(strip.timeline, 2), 10, 1e-9)
            compare(trimSpy.count, 1)
        }

        function test_cortarIsDisabledNextToABoundary() {
            const strip = makeStrip([4, 6], 500)
            const pps = strip.model.pixelsPerSecond
            mouseClick(track(strip), 4.3 * pps, 5)
            verify(!findChild(strip, "splitButton").enabled)
            mouseClick(findChild(strip, "splitButton"))
            compare(fixtures.clipNames(strip.timeline).length, 2)
            compare(trimSpy.count, 0)
            mouseClick(track(strip), 5 * pps, 5)
            verify(findChild(strip, "splitButton").enabled)
        }

        function test_trimBothEdges() {
            const strip = makeStrip([10, 10], 260)  // 10 pt per second
            compare(strip.model.pixelsPerSecond, 10)
            const block = blockOf(strip, "clip0")
            const trailing = findChild(block, "trailingHandle")
            drag(trailing, 4, 20, -30, 0)
            fuzzyCompare(fixtures.trimEnd(strip.timeline, 0), 7, 1e-6)
            compare(trimSpy.count, 1)
            const leading = findChild(blockOf(strip, "clip0"), "leadingHandle")
            drag(leading, 4, 20, 20, 0)
            fuzzyCompare(fixtures.trimStart(strip.timeline, 0), 2, 1e-6)
            fuzzyCompare(fixtures.trimEnd(strip.timeline, 0), 7, 1e-6)
            compare(trimSpy.count, 2)
            // Far past the other edge: the minimum length holds.
            drag(findChild(blockOf(strip, "clip0"), "leadingHandle"), 4, 20, 200, 0)
            fuzzyCompare(fixtures.trimStart(strip.timeline, 0), 6.5, 1e-6)
        }

        function test_dragABlockToANewPlace() {
            const strip = makeStrip([4, 2, 10], 220)  // 10 pt per second
            compare(strip.model.pixelsPerSecond, 10)
            // Less than 8 points: no reorder, nothing reported.
            drag(blockOf(strip, "clip0"), 20, 40, 6, 0)
            compare(fixtures.clipNames(strip.timeline), ["clip0.mp4", "clip1.mp4", "clip2.mp4"])
            compare(trimSpy.count, 0)
            // Past half of the next block's step (44 / 2).
            drag(blockOf(strip, "clip0"), 20, 40, 30, 0)
            compare(fixtures.clipNames(strip.timeline), ["clip1.mp4", "clip0.mp4", "clip2.mp4"])
            compare(trimSpy.count, 1)
            compare(strip.model.reorderOffset, 0)
        }

        function test_deleteControlAsksTheEditor() {
            const strip = makeStrip([4, 2], 220)
            let asked = ""
            strip.deleteClip.connect(id => asked = id)
            mouseClick(findChild(blockOf(strip, "clip1"), "deleteControl"))
            verify(asked.length > 0)
            compare(fixtures.clipNames(strip.timeline).length, 2)  // the strip removes nothing itself
        }

        function test_overlayTapSelectsAndDragIsClamped() {
            const editor = fixtures.editor(1, 2)
            const canvas = createTemporaryObject(canvasComponent, host, { editor: editor })
            verify(waitForRendering(canvas, 60000), "canvas was never drawn")
            compare(canvas.vw, 720)
            compare(canvas.vh, 405)
            const ids = [editor.overlays[0].id, editor.overlays[1].id]
            const item = id => findChild(canvas, "overlay_" + id)
            compare(item(ids[0]).width, 216)
            compare(editor.selectedOverlayId, ids[1])  // the last one added
            // Both sit at the centre; the upper one takes the pointer. Dragged
            // far left and up, it stops at the video's corner.
            drag(item(ids[1]), 50, 30, -2000, -2000)
            fuzzyCompare(fixtures.overlayRect(editor, 1).x, 0, 1e-9)
            fuzzyCompare(fixtures.overlayRect(editor, 1).y, 0, 1e-9)
            // A tap on the one now uncovered selects it.
            mouseClick(item(ids[0]))
            compare(editor.selectedOverlayId, ids[0])
            const first = fixtures.overlayRect(editor, 0)
            // (+72, −36) points: +0.1 of the width, −36/405 of the height.
            drag(item(ids[0]), 50, 30, 72, -36)
            const moved = fixtures.overlayRect(editor, 0)
            fuzzyCompare(moved.x, first.x + 0.1, 1e-6)
            fuzzyCompare(moved.y, first.y - 36 / 405, 1e-6)
            compare(moved.width, first.width)
            // Far right and far up: held inside the video.
            drag(item(ids[0]), 50, 30, 2000, -2000)
            fuzzyCompare(fixtures.overlayRect(editor, 0).x, 0.7, 1e-6)
            fuzzyCompare(fixtures.overlayRect(editor, 0).y, 0, 1e-6)
            compare(editor.selectedOverlayId, ids[0])
        }

        function test_aClickBesideTheOverlaysKeepsTheSelection() {
            const editor = fixtures.editor(1, 1)
            const canvas = createTemporaryObject(canvasComponent, host, { editor: editor })
            const selected = editor.selectedOverlayId
            verify(selected.length > 0)
            mouseClick(canvas, 10, 10)
            compare(editor.selectedOverlayId, selected)
        }
    }
}
