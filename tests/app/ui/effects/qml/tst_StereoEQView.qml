import Pelorin.Kit
import Pelorin.Effects
import QtQuick
import QtTest

TestCase {
    id: testCase
    name: "StereoEQView"
    width: 420
    height: 260
    visible: true
    when: windowShown

    // Colours as they print: the views keep 8 bits a channel.
    function sameColor(a, b) { return String(a) === String(b) }

    Component {
        id: viewComponent
        StereoEQView { width: 400 }
    }

    function make() {
        const stereo = fixtures.newStereoEQ()
        const view = createTemporaryObject(viewComponent, testCase, { stereoEQ: stereo })
        verify(view)
        return view
    }
    function openStereo(view) {
        mouseClick(findChild(findChild(view, "stereoSwitch"), "switch"))
        const section = findChild(view, "stereoSection")
        tryCompare(section, "opacity", 1)
        // The section opens over 200 ms, its height and its column's place
        // animated apart and its height set by the view's layout on the next
        // polish: a loaded machine may not be there yet when the fade is
        // done, and a press outside the section's clip reaches nothing.
        tryVerify(() => section.height === section.implicitHeight && section.children[0].y === 0)
        waitForItemPolished(view)
    }
    function bar(view, row, i) { return findChild(findChild(findChild(view, row), "cells").itemAt(i), "bar") }
    function gainOf(eq, i) { return fixtures.band(eq, i).gain }

    function test_monoShowsOnlyTheTitleRowAndStereoRevealsTheRows() {
        const view = make()
        const section = findChild(view, "stereoSection")
        compare(section.visible, false)
        openStereo(view)
        compare(view.stereoEQ.isStereoMode, true)
        compare(findChild(findChild(view, "leftRow"), "cells").count, 10)
        compare(findChild(findChild(view, "rightRow"), "cells").count, 10)
        const first = findChild(view, "leftRow")
        compare(findChild(findChild(first, "cells").itemAt(0), "frequency").text, "32")
        compare(findChild(findChild(first, "cells").itemAt(5), "frequency").text, "1k")
        compare(findChild(findChild(first, "cells").itemAt(9), "frequency").text, "16k")
    }

    function test_dragOnTheUpperRowSetsOnlyTheLeftSideEvenWhenLinked() {
        const view = make()
        openStereo(view)
        verify(view.stereoEQ.linkedBands)
        const b = bar(view, "leftRow", 3)
        mousePress(b, 9, 14)
        mouseMove(b, 9, 13.5)  // under a point: nothing yet
        compare(gainOf(view.stereoEQ.leftEqualizer, 3), 0)
        mouseMove(b, 9, 10)
        mouseMove(b, 9, 7)  // 7 points up from 0 dB
        compare(gainOf(view.stereoEQ.leftEqualizer, 3), 12)
        compare(gainOf(view.stereoEQ.rightEqualizer, 3), 0)
        mouseMove(b, 9, -13)  // 20 points further: stops at +24
        compare(gainOf(view.stereoEQ.leftEqualizer, 3), 24)
        mouseRelease(b, 9, -13)
        const cellItem = findChild(findChild(view, "leftRow"), "cells").itemAt(3)
        compare(findChild(cellItem, "gainLabel").text, "+24")
        fuzzyCompare(findChild(b, "gainBar").height, 14, 1e-6)
        // A new drag starts from the stored gain.
        mousePress(b, 9, 14)
        mouseMove(b, 9, 20)
        mouseMove(b, 9, 21)
        compare(gainOf(view.stereoEQ.leftEqualizer, 3), 12)
        mouseRelease(b, 9, 21)
    }

    function test_doubleTapResetsToAStub() {
        const view = make()
        openStereo(view)
        view.stereoEQ.isStereoMode = true
        fixtures.setGain(view.stereoEQ.rightEqualizer, 2, -9)
        const b = bar(view, "rightRow", 2)
        const cellItem = findChild(findChild(view, "rightRow"), "cells").itemAt(2)
        compare(findChild(cellItem, "gainLabel").text, "-9")
        verify(sameColor(findChild(b, "gainBar").color, Palette.signal))
        mouseDoubleClickSequence(b, 9, 14)
        compare(gainOf(view.stereoEQ.rightEqualizer, 2), 0)
        compare(findChild(b, "gainBar").height, 1.5)
        verify(sameColor(findChild(b, "gainBar").color, Palette.inkFaint))
        compare(findChild(cellItem, "gainLabel").text, "+0")
        verify(sameColor(findChild(cellItem, "gainLabel").color, Palette.inkFaint))
    }

    function test_linkSwitchCopyAndSwapButtons() {
        const view = make()
        openStereo(view)
        mouseClick(findChild(findChild(view, "linkSwitch"), "switch"))
        compare(view.stereoEQ.linkedBands, false)
        mouseClick(findChild(findChild(view, "linkSwitch"), "switch"))
        compare(view.stereoEQ.linkedBands, true)

        fixtures.setGain(view.stereoEQ.leftEqualizer, 1, 5)
        fixtures.setGain(view.stereoEQ.rightEqualizer, 7, -4)
        mouseClick(findChild(view, "swap"))
        compare(gainOf(view.stereoEQ.leftEqualizer, 7), -4)
        compare(gainOf(view.stereoEQ.rightEqualizer, 1), 5)
        const lowerCell = findChild(findChild(view, "rightRow"), "cells").itemAt(1)
        compare(findChild(lowerCell, "gainLabel").text, "+5")

        mouseClick(findChild(view, "copyToRight"))
        compare(gainOf(view.stereoEQ.rightEqualizer, 7), -4)
        compare(gainOf(view.stereoEQ.rightEqualizer, 1), 0)
        fixtures.setGain(view.stereoEQ.rightEqualizer, 0, 3)
        mouseClick(findChild(view, "copyToLeft"))
        compare(gainOf(view.stereoEQ.leftEqualizer, 0), 3)
    }
}
