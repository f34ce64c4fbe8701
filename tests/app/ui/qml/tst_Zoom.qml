// The kit drawn zoomed, as the sidebar draws it: outlines keep all four
// sides at every zoom and wherever they fall between device pixels, a small
// LED stays one round dot, and the module titles of one column share one
// size, shrinking together when one of them must.
import Pelorin.Kit
import QtQuick
import QtTest

Item {
    id: root
    width: 600
    height: 400

    // `content` drawn at `zoom` from `shift` device pixels right and down,
    // on white, as the control panel draws its column.
    Component {
        id: stageComponent
        Rectangle {
            id: stage
            property real zoom: 1
            property real shift: 0
            property Component content
            property alias item: holder.item
            width: 320
            height: 80
            color: "white"
            Loader {
                id: holder
                x: 4 + stage.shift
                y: 4 + stage.shift
                sourceComponent: stage.content
                UiScale.value: stage.zoom
                transform: Scale { xScale: stage.zoom; yScale: stage.zoom }
            }
        }
    }
    Component { id: toggleComponent; SwissToggle { width: 120; text: "" } }
    Component { id: chipComponent; SwissIndexChip { letter: "A"; number: "01" } }
    Component { id: menuComponent; GlassyMenuLabel { width: 140; text: "Plano" } }
    Component { id: segmentedComponent; SwissSegmented { width: 180 } }
    Component { id: ledComponent; Item { width: 20; height: 20; SwissLED { x: 7; y: 7; size: 5; on: true } } }

    // Two headers in one column, one of them beside a wide trailing control,
    // and a third outside any column.
    Component {
        id: columnComponent
        Item {
            property alias first: first
            property alias second: second
            property alias alone: alone
            property alias trailing: trailingBox
            width: 600
            height: 200
            Column {
                ColumnTitles.column: true
                width: 300
                SwissModuleHeader {
                    id: first
                    width: 300; letter: "A"; number: "01"; title: "Procesamiento"
                }
                SwissModuleHeader {
                    id: second
                    width: 300; letter: "B"; number: "02"; title: "Volumen maestro"
                    trailing: Component { Rectangle { id: box; objectName: "box"; implicitWidth: trailingBox.w; implicitHeight: 20 } }
                }
            }
            QtObject { id: trailingBox; property real w: 20 }
            SwissModuleHeader {
                id: alone
                x: 320
                width: 250; letter: "C"; number: "03"; title: "Ruteo"
            }
        }
    }

    TestCase {
        name: "Zoom"
        when: windowShown

        function marked(p) { return p.r > 0.6 && p.g < 0.4 && p.b < 0.4 }

        // Whether the outline, drawn in pure red, shows within 2 pixels of
        // `side` along the middle 60 % of that side.
        function sideDrawn(image, rect, side) {
            const horizontal = side === "top" || side === "bottom"
            const edge = side === "top" ? rect.y : side === "bottom" ? rect.y + rect.height - 1
                       : side === "left" ? rect.x : rect.x + rect.width - 1
            const from = horizontal ? rect.x + rect.width * 0.2 : rect.y + rect.height * 0.2
            const to = horizontal ? rect.x + rect.width * 0.8 : rect.y + rect.height * 0.8
            var shown = 0, all = 0
            for (var along = Math.ceil(from); along <= Math.floor(to); ++along) {
                ++all
                for (var line = Math.floor(edge) - 2; line <= Math.ceil(edge) + 2; ++line) {
                    if (marked(horizontal ? image.pixel(along, line) : image.pixel(line, along))) { ++shown; break }
                }
            }
            return all > 0 && shown >= 0.9 * all
        }

        function test_outlinesKeepEverySide_data() {
            var rows = []
            for (const zoom of [0.8, 0.9, 1.1, 1.6])
                for (const shift of [0, 0.5])
                    for (const part of [["switch track", toggleComponent, "track"], ["index chip", chipComponent, ""],
                                        ["menu label", menuComponent, ""], ["segmented", segmentedComponent, "outline"]])
                        rows.push({ tag: part[0] + " at " + zoom + " +" + shift, zoom: zoom, shift: shift,
                                    content: part[1], outline: part[2] })
            return rows
        }
        function test_outlinesKeepEverySide(data) {
            const stage = createTemporaryObject(stageComponent, root, { zoom: data.zoom, shift: data.shift, content: data.content })
            if (data.content === segmentedComponent)
                stage.item.options = [{ value: 0, label: "Uno" }, { value: 1, label: "Dos" }]
            const framed = data.outline ? findChild(stage.item, data.outline) : stage.item
            verify(framed)
            framed.border.color = "#ff0000"
            if (data.content === toggleComponent) wait(200)  // past the switch's colour animation
            waitForRendering(stage)
            const image = grabImage(stage)
            const r = framed.mapToItem(stage, 0, 0, framed.width, framed.height)
            for (const side of ["top", "bottom", "left", "right"])
                verify(sideDrawn(image, r, side), side + " side of the outline vanished")
        }

        // The LED's lit pixels form one piece, as wide as tall within a pixel.
        function test_smallLedStaysWhole_data() {
            var rows = []
            for (const zoom of [0.8, 1.1, 1.2, 1.5])
                for (var tenth = 0; tenth < 10; ++tenth)
                    rows.push({ tag: zoom + " +" + tenth / 10, zoom: zoom, shift: tenth / 10 })
            return rows
        }
        function test_smallLedStaysWhole(data) {
            const stage = createTemporaryObject(stageComponent, root, { zoom: data.zoom, shift: data.shift, content: ledComponent })
            waitForRendering(stage)
            const image = grabImage(stage)
            var lit = {}, count = 0, start = null
            var left = 99, right = -1, top = 99, bottom = -1
            for (var y = 0; y < 40; ++y)
                for (var x = 0; x < 40; ++x) {
                    const p = image.pixel(x, y)
                    if (p.g - p.r > 0.25) {
                        lit[x + "," + y] = true; ++count
                        if (!start) start = [x, y]
                        left = Math.min(left, x); right = Math.max(right, x)
                        top = Math.min(top, y); bottom = Math.max(bottom, y)
                    }
                }
            verify(count > 0, "no LED drawn")
            // Flood from the first lit pixel through its four neighbours.
            var seen = {}, queue = [start], reached = 0
            seen[start[0] + "," + start[1]] = true
            while (queue.length > 0) {
                const at = queue.pop(); ++reached
                for (const d of [[1, 0], [-1, 0], [0, 1], [0, -1]]) {
                    const key = (at[0] + d[0]) + "," + (at[1] + d[1])
                    if (lit[key] && !seen[key]) { seen[key] = true; queue.push([at[0] + d[0], at[1] + d[1]]) }
                }
            }
            compare(reached, count, "the LED is drawn in pieces")
            verify(Math.abs((right - left) - (bottom - top)) <= 1, "the LED is not round: "
                   + (right - left + 1) + " x " + (bottom - top + 1))
        }

        function test_titlesOfAColumnShareOneSize() {
            const scene = createTemporaryObject(columnComponent, root)
            waitForRendering(scene)
            const firstTitle = findChild(scene.first, "title")
            const secondTitle = findChild(scene.second, "title")
            const aloneTitle = findChild(scene.alone, "title")
            compare(firstTitle.font.pixelSize, 13)
            compare(secondTitle.font.pixelSize, 13)
            // A wide control beside the second title leaves it room for 11.
            // (The room beside it is what the 20-point control leaves, less
            // what the wider one takes more.)
            scene.trailing.w = scene.second.inlineRoom + 20 - scene.second.titleWidth * 11.4 / 13
            tryCompare(secondTitle.font, "pixelSize", 11)
            compare(firstTitle.font.pixelSize, 11, "a neighbour that fits keeps the column's size")
            compare(aloneTitle.font.pixelSize, 13, "a header outside the column keeps its own")
            verify(!secondTitle.truncated)
            compare(secondTitle.lineCount, 1)
            // Room again: both grow back.
            scene.trailing.w = 20
            tryCompare(secondTitle.font, "pixelSize", 13)
            compare(firstTitle.font.pixelSize, 13)
        }

        // A title with no room even at the smallest size wraps at its
        // column's size and leaves its neighbours as they are.
        function test_aTitleThatMustWrapDoesNotShrinkItsColumn() {
            const scene = createTemporaryObject(columnComponent, root)
            scene.trailing.w = scene.second.inlineRoom + 20 - scene.second.titleWidth * 0.6
            waitForRendering(scene)
            const secondTitle = findChild(scene.second, "title")
            tryCompare(secondTitle, "lineCount", 2)
            compare(secondTitle.font.pixelSize, 13)
            compare(findChild(scene.first, "title").font.pixelSize, 13)
            verify(!secondTitle.truncated)
        }
    }
}
