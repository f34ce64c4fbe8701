// The basic equalizer on a real equalizer: drag law, rounding, readout,
// double-click reset and the group means loaded when the editor appears.
import Pelorin.Kit
import Pelorin.MainWindow
import QtQuick
import QtTest

Item {
    id: root
    width: 700
    height: 420

    Component { id: editorComponent; BasicEqualizerView { anchors.fill: parent } }

    TestCase {
        name: "BasicEqualizer"
        when: windowShown

        function near(a, b) {
            const x = Qt.color(a), y = Qt.color(b)
            return Math.abs(x.r - y.r) <= 2 / 255 && Math.abs(x.g - y.g) <= 2 / 255
                && Math.abs(x.b - y.b) <= 2 / 255 && Math.abs(x.a - y.a) <= 2 / 255
        }

        function make(gains) {
            const eq = fixtures.newEqualizer()
            if (gains) for (let i = 0; i < gains.length; ++i) fixtures.setGain(eq, i, gains[i])
            const editor = createTemporaryObject(editorComponent, root, { equalizer: eq })
            verify(waitForRendering(editor, 60000), "editor was never drawn")
            return { eq: eq, editor: editor }
        }
        function control(editor, name) { return findChild(findChild(editor, name), "control") }
        // A drag of dy points on a fader's control, in steps of one point.
        function drag(item, dy) {
            const x = item.width / 2, y = item.height / 2
            mousePress(item, x, y)
            const steps = Math.abs(dy)
            for (let i = 1; i <= steps; ++i) mouseMove(item, x, y + Math.sign(dy) * i)
            mouseRelease(item, x, y + dy)
        }

        function test_groupMeansOnAppear() {
            const f = make([1, 2, 2.5, 1.25, 1.25, 1.25, 1.25, -1.25, -1.25, -1.25])
            compare(f.editor.bass, 2.0)
            compare(f.editor.mids, 1.5)
            compare(f.editor.treble, -1.5)
            compare(findChild(findChild(f.editor, "bassFader"), "readout").text, "+2.0 dB")
        }

        function test_defaultBandsReadZeroInInk() {
            const f = make()
            const readout = findChild(findChild(f.editor, "midsFader"), "readout")
            compare(readout.text, "+0.0 dB")
            verify(near(readout.color, Palette.ink))
            compare(findChild(findChild(f.editor, "midsFader"), "fill").height, 0)
        }

        function test_dragFiveDownFromThree() {
            const f = make([3, 3, 3])
            compare(f.editor.bass, 3)
            drag(control(f.editor, "bassFader"), 5)
            compare(f.editor.bass, 2.5)
            // Every band of every group was written with the faders' values.
            compare(fixtures.bandGain(f.eq, 0), 2.5)
            compare(fixtures.bandGain(f.eq, 2), 2.5)
            compare(fixtures.bandGain(f.eq, 5), 0)
        }

        function test_dragFullTravel() {
            const f = make()
            const c = control(f.editor, "trebleFader")
            drag(c, -220)
            compare(f.editor.treble, 12)
            drag(c, -30)
            compare(f.editor.treble, 12)
            drag(c, 110)
            compare(f.editor.treble, 0)
            compare(fixtures.bandGain(f.eq, 9), 0)
            drag(c, 220)
            compare(f.editor.treble, -12)
            // Thumb centre on the top edge at +12.
            drag(c, -440)
            const thumb = findChild(findChild(f.editor, "trebleFader"), "thumb")
            compare(thumb.y + thumb.height / 2, 0)
        }

        function test_smallNegativeReadsNegativeZeroInInk() {
            const f = make()
            drag(control(f.editor, "midsFader"), 2)  // -0.218 dB
            const readout = findChild(findChild(f.editor, "midsFader"), "readout")
            compare(readout.text, "-0.0 dB")
            verify(near(readout.color, Palette.ink))
        }

        function test_doubleClickResets() {
            const f = make([6, 6, 6, 4, 4, 4, 4, 2, 2, 2])
            const c = control(f.editor, "midsFader")
            mouseDoubleClickSequence(c, c.width / 2, 100)
            compare(f.editor.mids, 0)
            compare(f.editor.bass, 6)
            compare(fixtures.bandGain(f.eq, 3), 0)
            compare(fixtures.bandGain(f.eq, 0), 6)
            compare(findChild(findChild(f.editor, "midsFader"), "readout").text, "+0.0 dB")
        }

        function test_labelsAndColours() {
            const f = make()
            const bass = findChild(f.editor, "bassFader")
            compare(findChild(bass, "label").text, "Graves")
            compare(findChild(bass, "freqLabel").text, "60 Hz")
            verify(near(bass.color, Palette.bandColor(0)))
            verify(near(findChild(f.editor, "midsFader").color, Palette.bandColor(4)))
            verify(near(findChild(f.editor, "trebleFader").color, Palette.bandColor(8)))
            compare(control(f.editor, "bassFader").height, 220)
        }
    }
}
