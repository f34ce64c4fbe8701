import Pelorin.Kit
import Pelorin.Effects
import QtQuick
import QtTest

TestCase {
    id: testCase
    name: "ExpertEqualizerView"
    width: 900
    height: 520
    visible: true
    when: windowShown

    // Colours as they print: the views keep 8 bits a channel.
    function sameColor(a, b) { return String(a) === String(b) }

    Component {
        id: viewComponent
        ExpertEqualizerView { width: 900; height: 520 }
    }

    function make(globalGain) {
        const eq = fixtures.newEqualizer()
        eq.globalGain = globalGain || 0
        const analyzer = fixtures.newAnalyzer()
        const view = createTemporaryObject(viewComponent, testCase, { equalizer: eq, analyzer: analyzer })
        verify(view)
        verify(waitForRendering(view, 60000), "view was never drawn")
        return view
    }
    function graphOf(view) { return findChild(view, "graph") }
    function node(view, i) { return findChild(view, "nodes").itemAt(i) }
    function cell(view, i) { return findChild(view, "cells").itemAt(i) }
    // The graph coordinates of the node's centre.
    function centre(view, i) {
        const n = node(view, i)
        return n.mapToItem(graphOf(view), n.width / 2, n.height / 2)
    }

    function test_addButtonAppendsABandAtOneKilohertzAndTheGlobalGain() {
        const view = make(6)
        mouseClick(findChild(view, "addBandButton"))
        compare(fixtures.bandCount(view.equalizer), 11)
        const band = fixtures.band(view.equalizer, 10)
        compare(band.frequency, 1000)
        compare(band.gain, 0)
        const graph = graphOf(view)
        const at = centre(view, 10)
        fuzzyCompare(at.x, Math.log10(1000 / 20) / 3 * graph.width, 0.01)
        fuzzyCompare(at.y, (1 - 30 / 48) * graph.height, 0.01)
        compare(findChild(view, "cells").count, 11)
    }

    function test_doubleTapOnEmptyGraphAddsABandUnderThePointer() {
        const view = make(4)
        const graph = graphOf(view)
        // Between the 20 Hz and 50 Hz grid lines, clear of every node.
        const x = Math.round(graph.width * 0.05), y = Math.round(graph.height * 0.25)
        mouseDoubleClickSequence(graph, x, y)
        compare(fixtures.bandCount(view.equalizer), 11)
        const band = fixtures.band(view.equalizer, 10)
        fuzzyCompare(band.frequency, Math.pow(10, Math.log10(20) + 3 * x / graph.width), 1e-6)
        fuzzyCompare(band.gain, -24 + 48 * (1 - y / graph.height) - 4, 1e-6)  // the global gain taken off
        const at = centre(view, 10)
        fuzzyCompare(at.x, x, 0.01)
        fuzzyCompare(at.y, y, 0.01)
    }

    function test_dragMovesTheBandAndHighlightsItUntilReleased() {
        const view = make(-3)
        const graph = graphOf(view)
        const start = centre(view, 5)  // 1 kHz, 0 dB
        mousePress(graph, start.x, start.y)
        mouseMove(graph, start.x + 0.5, start.y)  // under a point: no drag yet
        compare(view.draggedBandIndex, -1)
        compare(fixtures.band(view.equalizer, 5).frequency, 1000)
        const target = Qt.point(Math.round(graph.width / 3), Math.round(graph.height / 4))  // about 200 Hz, +12 dB
        mouseMove(graph, (start.x + target.x) / 2, (start.y + target.y) / 2)
        mouseMove(graph, target.x, target.y)
        compare(view.draggedBandIndex, 5)
        compare(cell(view, 5).active, true)
        compare(node(view, 5).active, true)
        fuzzyCompare(fixtures.band(view.equalizer, 5).frequency, Math.pow(10, Math.log10(20) + 3 * target.x / graph.width), 1e-6)
        // The pointer's gain on the axis minus the global gain of -3 dB.
        fuzzyCompare(fixtures.band(view.equalizer, 5).gain, -24 + 48 * (1 - target.y / graph.height) + 3, 1e-6)
        const at = centre(view, 5)
        fuzzyCompare(at.x, target.x, 0.01)
        fuzzyCompare(at.y, target.y, 0.01)
        // Past the edges the band stops at the axis ends.
        mouseMove(graph, -40, -40)
        compare(fixtures.band(view.equalizer, 5).frequency, 20)
        compare(fixtures.band(view.equalizer, 5).gain, 24)
        mouseRelease(graph, -40, -40)
        compare(view.draggedBandIndex, -1)
        compare(fixtures.bandCount(view.equalizer), 10)
    }

    function test_doubleTapOnANodeResetsItsGain() {
        const view = make(0)
        fixtures.setGain(view.equalizer, 2, 9)
        const at = centre(view, 2)
        mouseDoubleClickSequence(graphOf(view), at.x, at.y)
        compare(fixtures.band(view.equalizer, 2).gain, 0)
        compare(fixtures.bandCount(view.equalizer), 10)  // no band added beneath
    }

    function test_menuSetsTheFilterTypeAndRemovesTheBand() {
        const view = make(0)
        const graph = graphOf(view)
        const menu = findChild(view, "nodeMenu")
        let at = centre(view, 3)
        mouseClick(graph, at.x, at.y, Qt.RightButton)
        tryCompare(menu, "opened", true)
        compare(menu.count, 9)  // seven types, a divider, the removal
        compare(menu.itemAt(6).text, "Notch")
        mouseClick(menu.itemAt(6))
        compare(fixtures.band(view.equalizer, 3).filterType, 6)
        compare(findChild(cell(view, 3), "type").text, "NT")

        const fourth = fixtures.band(view.equalizer, 4).id
        at = centre(view, 3)
        mouseClick(graph, at.x, at.y, Qt.RightButton)
        tryCompare(menu, "opened", true)
        compare(menu.itemAt(8).text, "Eliminar banda")
        mouseClick(menu.itemAt(8))
        compare(fixtures.bandCount(view.equalizer), 9)
        compare(fixtures.band(view.equalizer, 3).id, fourth)
        compare(findChild(view, "nodes").count, 9)
        // The band that moved into position 3 takes that position's colour.
        verify(sameColor(findChild(node(view, 3), "circle").color, Palette.bandColor(3)))
    }

    function test_hoverEnlargesTheNodeAndShowsItsTooltip() {
        const view = make(0)
        fixtures.setBands(view.equalizer, [22, 1000])
        fixtures.setGain(view.equalizer, 0, -3)  // near the left edge
        const n = node(view, 0)
        const circle = findChild(n, "circle")
        const tooltip = findChild(n, "tooltip")
        compare(circle.width, 9)
        verify(!tooltip.visible)
        mouseMove(n, n.width / 2, n.height / 2)
        tryCompare(view, "hoveredBandIndex", 0)
        compare(circle.width, 12)
        verify(tooltip.visible)
        compare(findChild(n, "tooltipFrequency").text, "22")
        compare(findChild(n, "tooltipGain").text, "-3.0 dB")
        const tipCentre = tooltip.mapToItem(graphOf(view), tooltip.width / 2, tooltip.height / 2)
        fuzzyCompare(tipCentre.x, 46, 0.01)  // kept 46 points from the left edge
        fuzzyCompare(tipCentre.y, centre(view, 0).y + 30, 0.01)  // below for a negative gain
        verify(sameColor(cell(view, 0).color, Palette.sunken))
        mouseMove(graphOf(view), graphOf(view).width / 2, 5)
        tryCompare(view, "hoveredBandIndex", -1)
        compare(circle.width, 9)
    }

    function test_cellClickTogglesBypassAndDimsTheCell() {
        const view = make(0)
        const c = cell(view, 4)
        compare(findChild(c, "frequency").text, "500")
        compare(findChild(cell(view, 9), "frequency").text, "16.0k")
        mouseClick(c)
        compare(fixtures.band(view.equalizer, 4).bypass, true)
        compare(cell(view, 4).opacity, 0.55)
        verify(sameColor(findChild(cell(view, 4), "dot").color, Palette.inkFaint))
        mouseClick(cell(view, 4))
        compare(fixtures.band(view.equalizer, 4).bypass, false)
        compare(cell(view, 4).opacity, 1)
    }

    function test_headerShowsAndSetsTheGlobalGain() {
        const view = make(0)
        const value = findChild(view, "globalGainValue")
        compare(value.text, "+0.0 dB")
        verify(sameColor(value.color, Palette.ink))
        view.equalizer.globalGain = -2.5
        compare(value.text, "-2.5 dB")
        verify(sameColor(value.color, Palette.signal))
        const slider = findChild(view, "globalGainSlider")
        mouseClick(slider, slider.width - 2, slider.height / 2)
        fuzzyCompare(view.equalizer.globalGain, 12, 0.51)
    }

    function test_bothLayersGetTheGridLists() {
        const view = make(0)
        for (const name of ["graphBack", "graphLabels"]) {
            const layer = findChild(view, name)
            compare(layer.gridFrequencies.length, 10)
            compare(layer.gridFrequencies[9], 20000)
            compare(layer.gridGainValues.length, 9)
            compare(layer.gridGainValues[0], -24)
        }
    }

    function test_withoutBandsOnlyTheAddButtonMakesNodes() {
        const view = make(0)
        fixtures.setBands(view.equalizer, [])
        compare(findChild(view, "nodes").count, 0)
        compare(findChild(view, "cells").count, 0)
        mouseClick(findChild(view, "addBandButton"))
        compare(findChild(view, "nodes").count, 1)
    }
}
