import Pelorin.Kit
import Pelorin.Effects
import QtQuick
import QtTest

TestCase {
    id: testCase
    name: "SpatialAudioView"
    width: 300
    height: 520
    visible: true
    when: windowShown

    Component {
        id: viewComponent
        SpatialAudioView { width: 280 }
    }

    function make() {
        const settings = fixtures.newSpatialAudio()
        const view = createTemporaryObject(viewComponent, testCase, { spatialAudio: settings })
        verify(view)
        return view
    }
    function clickSwitch(view) {
        const sw = findChild(findChild(view, "spatialSwitch"), "switch")
        mouseClick(sw)
    }

    function test_offShowsOnlyTheSwitchAndOnRevealsTheSettings() {
        const view = make()
        const section = findChild(view, "settingsSection")
        compare(section.visible, false)
        const closedHeight = view.implicitHeight
        verify(closedHeight < 30)  // the switch alone
        clickSwitch(view)
        compare(view.spatialAudio.isEnabled, true)
        tryCompare(section, "opacity", 1)
        verify(section.visible)
        tryVerify(() => view.implicitHeight > closedHeight + 60)
        compare(findChild(view, "roomName").text, "Auditorio grande")
        compare(findChild(view, "dryWetValue").text, "15 %")
        clickSwitch(view)
        compare(view.spatialAudio.isEnabled, false)
        tryCompare(section, "visible", false)
    }

    function test_roomMenuListsTheNineRoomsAndAppliesTheChoiceEvenWhenCurrent() {
        const view = make()
        view.spatialAudio.isEnabled = true
        tryCompare(findChild(view, "settingsSection"), "opacity", 1)
        fixtures.countApplies(view.spatialAudio)
        const menu = findChild(view, "roomMenu")
        mouseClick(findChild(view, "roomMenuButton"))
        tryCompare(menu, "opened", true)
        compare(menu.count, 9)
        waitForItemPolished(menu.contentItem)
        const expected = ["Sala pequena", "Sala mediana", "Sala grande", "Auditorio mediano", "Auditorio grande",
                          "Catedral", "Plate", "Camara mediana", "Camara grande"]
        for (let i = 0; i < 9; ++i) compare(menu.itemAt(i).text, expected[i])
        mouseClick(menu.itemAt(5))
        compare(fixtures.environmentIndex(view.spatialAudio), 5)
        compare(findChild(view, "roomName").text, "Catedral")
        compare(fixtures.applies(), 1)
        mouseClick(findChild(view, "roomMenuButton"))
        tryCompare(menu, "opened", true)
        waitForItemPolished(menu.contentItem)
        mouseClick(menu.itemAt(5))
        compare(fixtures.applies(), 2)  // the current room is applied again
    }

    function test_sliderWritesWhileDraggingAndTheValueReadsRounded() {
        const view = make()
        view.spatialAudio.isEnabled = true
        const slider = findChild(view, "dryWetSlider")
        const section = findChild(view, "settingsSection")
        tryCompare(section, "opacity", 1)
        // The section opens over 200 ms, its height and its column's place
        // animated apart and its height set by the view's layout on the next
        // polish: a loaded machine may not be there yet when the fade is
        // done, and a press outside the section's clip reaches nothing.
        tryVerify(() => section.height === section.implicitHeight && section.children[0].y === 0)
        waitForItemPolished(view)
        waitForItemPolished(slider.parent)
        mousePress(slider, slider.leftPadding, slider.height / 2)
        mouseMove(slider, slider.leftPadding + slider.availableWidth / 2, slider.height / 2)
        // Written during the drag, before the release.
        fuzzyCompare(view.spatialAudio.dryWetMix, 50, 1)
        mouseMove(slider, slider.width + 20, slider.height / 2)
        compare(view.spatialAudio.dryWetMix, 100)
        compare(findChild(view, "dryWetValue").text, "100 %")
        mouseRelease(slider, slider.width + 20, slider.height / 2)
        view.spatialAudio.dryWetMix = 37.6
        compare(findChild(view, "dryWetValue").text, "38 %")
        fuzzyCompare(view.spatialAudio.dryWetMix, 37.6, 1e-5)
        view.spatialAudio.dryWetMix = 0
        compare(findChild(view, "dryWetValue").text, "0 %")
    }
}
