import Pelorin.Kit
import Pelorin.Effects
import QtQuick
import QtTest

TestCase {
    id: testCase
    name: "AUHostView"
    width: 320
    height: 420
    visible: true
    when: windowShown

    // Colours as they print: the views keep 8 bits a channel.
    function sameColor(a, b) { return String(a) === String(b) }

    Component {
        id: viewComponent
        AUHostView { width: 300 }
    }

    function make() {
        const host = fixtures.newAUHost()
        const view = createTemporaryObject(viewComponent, testCase, { auHost: host })
        verify(view)
        return view
    }
    function picker(view) { return findChild(view, "pickerSlot").item }
    // Shows the picker, narrows it to `search` and clicks the first match.
    function addUnit(view, search) {
        waitForItemPolished(view)
        if (!view.showingPicker) mouseClick(findChild(view, "addButton"))
        const p = picker(view)
        verify(p)
        const field = findChild(p, "searchField")
        field.forceActiveFocus()
        field.selectAll()
        keySequence(StandardKey.Delete)
        for (const ch of search) keyClick(ch)
        const list = findChild(p, "matchList")
        tryCompare(list, "count", 1)
        waitForItemPolished(list)
        const before = fixtures.unitCount(view.auHost)
        mouseClick(list.itemAtIndex(0))
        tryVerify(() => fixtures.unitCount(view.auHost) === before + 1, 60000)
    }
    // The row at `i` once the column has laid the rows out again.
    function row(view, i) {
        waitForItemPolished(view)
        return findChild(view, "unitRows").itemAt(i)
    }

    function test_emptyChainShowsTheEmptyStateAndAddTogglesThePicker() {
        const view = make()
        verify(findChild(view, "emptyState").visible)
        compare(findChild(view, "unitRows").count, 0)
        const add = findChild(view, "addButton")
        verify(sameColor(add.color, Qt.rgba(0, 0, 0, 0)))
        mouseClick(add)
        verify(view.showingPicker)
        verify(picker(view))
        verify(sameColor(add.color, Palette.chipBackground))
        compare(findChild(picker(view), "matchList").count, 6)  // every installed effect this host runs
        findChild(picker(view), "searchField").text = "x"
        mouseClick(add)
        verify(!view.showingPicker)
        mouseClick(add)
        compare(findChild(picker(view), "searchField").text, "")  // a new showing starts empty
        compare(findChild(picker(view), "matchList").count, 6)
    }

    function test_searchNarrowsTheListAndAPickAddsARowAndHidesThePicker() {
        const view = make()
        mouseClick(findChild(view, "addButton"))
        const field = findChild(picker(view), "searchField")
        field.forceActiveFocus()
        for (const ch of "gain") keyClick(ch)
        compare(findChild(picker(view), "matchList").count, 2)
        for (const ch of "zz") keyClick(ch)
        compare(findChild(picker(view), "matchList").count, 0)
        addUnit(view, "stereo gain")
        tryCompare(view, "showingPicker", false)
        verify(!findChild(view, "emptyState").visible)
        compare(findChild(view, "unitRows").count, 1)
        compare(findChild(row(view, 0), "name").text, "Test Stereo Gain")
        compare(findChild(row(view, 0), "manufacturer").text, "Pelorin Test Lab")
    }

    // Beside its name while the name fits whole there; in a narrow column
    // the row's buttons move under the name, still inside the row.
    function test_aNarrowRowPutsItsButtonsUnderTheWholeName() {
        const view = make()
        addUnit(view, "stereo gain")
        tryCompare(view, "showingPicker", false)
        const cases = [{ width: 300, wrapped: false }, { width: 150, wrapped: true }, { width: 300, wrapped: false }]
        for (const c of cases) {
            view.width = c.width
            const r = row(view, 0)
            const name = findChild(r, "name")
            const bypass = findChild(r, "bypassButton")
            const remove = findChild(r, "removeButton")
            tryVerify(() => {
                waitForItemPolished(r)
                const top = bypass.mapToItem(r, 0, 0).y
                const nameBottom = name.mapToItem(r, 0, name.height).y
                return c.wrapped ? top >= nameBottom : top < nameBottom
            }, 3000, "width " + c.width)
            verify(!name.truncated, "width " + c.width)
            for (const button of [bypass, remove]) {
                const box = button.mapToItem(r, 0, 0, button.width, button.height)
                verify(box.x >= 0 && box.x + box.width <= r.width, "width " + c.width + ": " + button.objectName)
                verify(box.y >= 0 && box.y + box.height <= r.height, "width " + c.width + ": " + button.objectName)
            }
        }
    }

    function test_aFailedLoadIsToldInTheModuleAndLeavesThePickerOpenAndTheChainUnchanged() {
        const view = make()
        const failure = findChild(view, "loadFailure")
        verify(!failure.visible)
        mouseClick(findChild(view, "addButton"))
        const field = findChild(picker(view), "searchField")
        field.forceActiveFocus()
        for (const ch of "broken") keyClick(ch)
        mouseClick(findChild(picker(view), "matchList").itemAtIndex(0))
        tryVerify(() => failure.visible, 60000)
        compare(findChild(failure, "failedName").text, "Test Broken")
        compare(findChild(failure, "failedMessage").text, "No se pudo cargar")
        verify(sameColor(findChild(failure, "failedMessage").color, Palette.danger))
        compare(fixtures.unitCount(view.auHost), 0)
        verify(view.showingPicker)
        compare(findChild(picker(view), "searchField").text, "broken")
        // Shown between the rows and the picker, within the module's width.
        waitForItemPolished(view)
        verify(failure.y + failure.height <= findChild(view, "pickerSlot").y)
        compare(failure.width, view.width)

        mouseClick(failure)  // dismissed
        verify(!failure.visible)
        mouseClick(findChild(picker(view), "matchList").itemAtIndex(0))
        tryVerify(() => failure.visible, 60000)
        addUnit(view, "stereo gain")  // a unit that loads clears it
        verify(!failure.visible)
    }

    function test_rowsFollowTheChainOrderAndBypassAndRemoveTheirOwnUnit() {
        const view = make()
        addUnit(view, "stereo gain")
        addUnit(view, "switch")
        addUnit(view, "stereo gain")
        compare(findChild(view, "unitRows").count, 3)
        compare(findChild(row(view, 1), "name").text, "Test Switches")
        mouseClick(findChild(row(view, 2), "bypassButton"))
        compare(fixtures.unitBypass(view.auHost, 2), true)
        compare(fixtures.unitBypass(view.auHost, 0), false)
        compare(findChild(row(view, 2), "bypassButton").children[0].text, "OFF")
        compare(findChild(row(view, 2), "indicator").on, false)
        verify(sameColor(findChild(row(view, 2), "name").color, Palette.inkFaint))
        compare(findChild(row(view, 0), "bypassButton").children[0].text, "ON")
        mouseClick(findChild(row(view, 2), "bypassButton"))
        compare(fixtures.unitBypass(view.auHost, 2), false)
        verify(sameColor(findChild(row(view, 2), "bypassButton").color, Palette.signal))

        mouseClick(findChild(row(view, 0), "removeButton"))
        compare(fixtures.unitCount(view.auHost), 2)
        compare(findChild(view, "unitRows").count, 2)
        compare(findChild(row(view, 0), "name").text, "Test Switches")
        compare(findChild(row(view, 1), "name").text, "Test Stereo Gain")
    }

    function test_theNameOpensTheUnitsWindowWhichChangesItsParameterAndCloses() {
        const view = make()
        addUnit(view, "stereo gain")
        addUnit(view, "switch")
        mouseClick(findChild(row(view, 0), "name"))
        const first = view.pluginWindow
        verify(first)
        compare(first.width, 600)
        compare(first.height, 400)
        compare(first.title, "Test Stereo Gain")
        verify(first.visible)
        const list = findChild(first.contentItem, "parameterList")
        tryCompare(list, "count", 1)
        tryVerify(() => list.width === 600 - 32)
        const slider = findChild(list.itemAtIndex(0), "slider")
        verify(slider.visible)
        mouseClick(slider, slider.width - 1, slider.height / 2)
        fuzzyCompare(fixtures.unitParameter(view.auHost, 0, 0), 4, 0.1)
        compare(findChild(list.itemAtIndex(0), "valueText").text, Format.number("%.2f", fixtures.unitParameter(view.auHost, 0, 0)))

        // Opening another unit closes the first window; its toggle and menu work.
        mouseClick(findChild(row(view, 1), "name"))
        const second = view.pluginWindow
        verify(second !== first)
        compare(second.title, "Test Switches")
        const controls = findChild(second.contentItem, "parameterList")
        tryCompare(controls, "count", 2)
        tryVerify(() => controls.width === 600 - 32)
        const toggle = findChild(controls.itemAtIndex(0), "toggle")
        verify(toggle.visible)
        mouseClick(findChild(toggle, "switch"))
        compare(fixtures.unitParameter(view.auHost, 1, 0), 1)
        const menuButton = findChild(controls.itemAtIndex(1), "menuButton")
        verify(menuButton.visible)
        mouseClick(menuButton)
        const menu = findChild(controls.itemAtIndex(1), "choiceMenu")
        tryCompare(menu, "opened", true)
        compare(menu.count, 3)
        mouseClick(menu.itemAt(2))
        compare(fixtures.unitParameter(view.auHost, 1, 1), 2)

        // Removing the unit closes its window.
        mouseClick(findChild(row(view, 1), "removeButton"))
        tryCompare(second, "visible", false)
    }

    function test_theWindowShowsHertzALogSliderUnitsAndLongNamesWhole() {
        const view = make()
        addUnit(view, "lowpass")
        mouseClick(findChild(row(view, 0), "name"))
        const window = view.pluginWindow
        const list = findChild(window.contentItem, "parameterList")
        tryCompare(list, "count", 7)
        tryVerify(() => list.width === 600 - 32)
        const cutoff = list.itemAtIndex(0)
        compare(findChild(cutoff, "valueText").text, "16200 Hz")
        const slider = findChild(cutoff, "slider")
        fuzzyCompare(slider.value, Math.log(16200 / 4.8) / Math.log(21600 / 4.8), 1e-6)
        // The middle of the slider is about 322 Hz, not 10.8 kHz.
        mouseClick(slider, slider.leftPadding + slider.availableWidth / 2, slider.height / 2)
        const hertz = fixtures.unitParameter(view.auHost, 0, 0)
        verify(hertz > 250 && hertz < 420, "middle of the log slider: " + hertz)
        compare(findChild(cutoff, "valueText").text, Format.number("%.0f", hertz) + " Hz")

        compare(findChild(list.itemAtIndex(1), "valueText").text, "0.0 dB")
        compare(findChild(list.itemAtIndex(2), "valueText").text, "1.00")  // its default of 50, clamped
        compare(findChild(list.itemAtIndex(3), "valueText").text, "100 %")
        const stages = findChild(list.itemAtIndex(4), "slider")
        mouseClick(stages, stages.leftPadding + stages.availableWidth * 0.4, stages.height / 2)
        compare(fixtures.unitParameter(view.auHost, 0, 4), 2)  // whole steps only
        compare(findChild(list.itemAtIndex(4), "valueText").text, "2")

        // A short name stays on one line; a long one takes two and shows
        // whole when hovered.
        const shortName = findChild(cutoff, "name")
        compare(shortName.lineCount, 1)
        verify(!shortName.truncated)
        const longName = findChild(list.itemAtIndex(1), "name")
        compare(longName.lineCount, 2)
        verify(longName.truncated)
        verify(!longName.wholeNameShown)
        mouseMove(longName, 10, 5)
        tryVerify(() => longName.wholeNameShown, 60000)  // the tool tip holds the label's whole text
        compare(longName.text, "Output Level After All The Filter Stages Have Run")
    }
}
