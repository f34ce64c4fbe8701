// The graphic equalizer panel on a real equalizer.
import Pelorin.Kit
import Pelorin.Panels
import QtQuick
import QtTest

Item {
    id: root
    width: 800
    height: 300

    Component { id: panelComponent; EqualizerView { width: 800 } }

    TestCase {
        name: "EqualizerView"
        when: windowShown

        function near(a, b) {
            const x = Qt.color(a), y = Qt.color(b)
            return Math.abs(x.r - y.r) <= 2 / 255 && Math.abs(x.g - y.g) <= 2 / 255
                && Math.abs(x.b - y.b) <= 2 / 255 && Math.abs(x.a - y.a) <= 2 / 255
        }

        function make() {
            const eq = fixtures.newEqualizer()
            const panel = createTemporaryObject(panelComponent, root, { equalizer: eq })
            verify(waitForRendering(panel, 60000), "panel was never drawn")
            return { eq: eq, panel: panel }
        }
        function faders(panel) {
            const found = []
            function walk(item) {
                for (let i = 0; i < item.children.length; ++i) {
                    const c = item.children[i]
                    if (c.objectName === "fader") found.push(c)
                    walk(c)
                }
            }
            walk(findChild(panel, "bandRow"))
            return found
        }
        function drag(item, dy) {
            const x = item.width / 2, y = item.height / 2
            mousePress(item, x, y)
            for (let i = 1; i <= Math.abs(dy); ++i) mouseMove(item, x, y + Math.sign(dy) * i)
            mouseRelease(item, x, y + dy)
        }

        // The gain row keeps its own width and sits in the middle of the panel.
        function test_gainRowIsCentred() {
            const f = make()
            const row = findChild(f.panel, "gainRow")
            const left = row.mapToItem(f.panel, 0, 0).x
            const right = f.panel.width - (left + row.width)
            verify(left > 100, "the row starts at " + left)
            verify(Math.abs(left - right) <= 1, "left " + left + ", right " + right)
            const slider = findChild(f.panel, "globalGainSlider")
            compare(slider.width, 200)
        }

        function test_dragAndDoubleTap() {
            const f = make()
            let list = faders(f.panel)
            compare(list.length, 10)
            drag(list[3], -40)
            compare(fixtures.bandGain(f.eq, 3), 24)
            drag(list[3], -10)
            compare(fixtures.bandGain(f.eq, 3), 24)
            drag(list[3], 10)  // from the gain at the drag's start
            compare(fixtures.bandGain(f.eq, 3), 18)
            drag(list[4], 20)
            compare(fixtures.bandGain(f.eq, 4), -12)
            mouseDoubleClickSequence(list[3], 20, 40)
            compare(fixtures.bandGain(f.eq, 3), 0)
        }

        // An in-place edit keeps the band's delegate: the dragged fader is
        // never rebuilt under the pointer.
        function test_delegatesSurviveEdits() {
            const f = make()
            const before = faders(f.panel)
            const x = before[2].width / 2
            mousePress(before[2], x, 40)
            mouseMove(before[2], x, 35)
            mouseMove(before[2], x, 30)
            verify(before[2].dragging)
            compare(before[2].dragStartGain, 0)
            mouseRelease(before[2], x, 30)
            const after = faders(f.panel)
            verify(before[2] === after[2])
            compare(after[2].gain, 6)
        }

        function test_bandColoursWrapAfterTen() {
            const f = make()
            fixtures.addBand(f.eq, 1600)
            verify(waitForRendering(f.panel, 60000), "f.panel was never drawn")
            const list = faders(f.panel)
            compare(list.length, 11)
            verify(near(list[10].color, list[0].color))
            verify(near(list[0].color, Palette.bandColors[0]))
        }

        function test_labels() {
            const f = make()
            fixtures.setGain(f.eq, 0, 3.5)
            const band0 = faders(f.panel)[0].parent
            compare(findChild(band0, "frequency").text, "32")
            compare(findChild(band0, "gain").text, "+3.5")
            verify(near(findChild(band0, "gain").color, Palette.ink))
            compare(findChild(band0, "q").text, "Q 1.0")
            const band1 = faders(f.panel)[1].parent
            verify(near(findChild(band1, "gain").color, Palette.inkFaint))
        }

        function test_globalGainSliderSteps() {
            const f = make()
            const slider = findChild(f.panel, "globalGainSlider")
            const value = findChild(f.panel, "globalGainValue")
            compare(slider.stepSize, 0.5)
            compare(slider.from, -12)
            compare(slider.to, 12)
            compare(slider.width, 200)
            compare(value.text, "+0.0 dB")
            verify(near(value.color, Palette.ink))
            slider.forceActiveFocus()
            keyClick(Qt.Key_Right)
            compare(f.eq.globalGain, 0.5)
            keyClick(Qt.Key_Left)
            keyClick(Qt.Key_Left)
            compare(f.eq.globalGain, -0.5)
            compare(value.text, "-0.5 dB")
            verify(near(value.color, Palette.signal))
        }
    }
}
