// The main view in both hosts: sidebar widths and the divider drag, the
// divider's cursor, the zoom keys, the mode picker and the editor slot, the
// detach button and the ON/OFF button.
import Pelorin.Kit
import Pelorin.MainWindow
import QtQuick
import QtTest

Item {
    id: root
    // Wide enough that the sidebar's own limits, not the main column's
    // minimum, bound it.
    width: 1200
    height: 700

    Component { id: viewComponent; MainView { anchors.fill: parent } }
    SignalSpy { id: spy }

    TestCase {
        name: "MainView"
        when: windowShown

        function near(a, b) {
            const x = Qt.color(a), y = Qt.color(b)
            return Math.abs(x.r - y.r) <= 2 / 255 && Math.abs(x.g - y.g) <= 2 / 255
                && Math.abs(x.b - y.b) <= 2 / 255 && Math.abs(x.a - y.a) <= 2 / 255
        }

        function make(props) {
            const p = props || {}
            p.equalizer = p.equalizer || fixtures.newEqualizer()
            p.analyzer = fixtures.newAnalyzer()
            p.settings = p.settings || fixtures.newSettings()
            const view = createTemporaryObject(viewComponent, root, p)
            verify(waitForRendering(view, 60000), "view was never drawn")
            return view
        }
        property int drags: 0
        // Each drag starts at another height, so two presses never make a double click.
        function dragDivider(view, dx) {
            const area = findChild(view, "dividerArea")
            const y = 40 + 40 * (drags++ % 10)
            mousePress(area, area.width / 2, y)
            const steps = 10
            for (let i = 1; i <= steps; ++i) mouseMove(area, area.width / 2 + dx * i / steps, y)
            mouseRelease(area, area.width / 2 + dx, y)
        }

        function test_sidebarWidth_data() {
            return [
                { tag: "popover ignores stored", floating: false, stored: 600, width: 260, divider: 1 },
                { tag: "floating default", floating: true, stored: 280, width: 280, divider: 8 },
                { tag: "floating above max", floating: true, stored: 600, width: 520, divider: 8 },
                { tag: "floating below min", floating: true, stored: 100, width: 220, divider: 8 },
                { tag: "floating NaN", floating: true, stored: NaN, width: 220, divider: 8 },
            ]
        }
        function test_sidebarWidth(data) {
            const settings = fixtures.newSettings()
            settings.sidebarWidth = data.stored
            const view = make({ isFloatingWindow: data.floating, settings: settings })
            compare(findChild(view, "sidebar").width, data.width)
            compare(findChild(view, "divider").width, data.divider)
        }

        function test_dividerDragInFloatingWindow() {
            const settings = fixtures.newSettings()
            settings.sidebarWidth = 600
            const view = make({ isFloatingWindow: true, settings: settings })
            // The drag starts from 600 as stored: 520 until 80 points to the left.
            dragDivider(view, -50)
            compare(settings.sidebarWidth, 520)
            compare(view.sidebarDragBase, undefined)
            dragDivider(view, -100)
            compare(settings.sidebarWidth, 420)
            compare(view.sidebarWidth, 420)
            tryCompare(findChild(view, "sidebar"), "width", 420)
            dragDivider(view, -1000)
            compare(settings.sidebarWidth, 220)
            dragDivider(view, 2000)
            compare(settings.sidebarWidth, 520)
        }

        // In a window at its smallest the main column keeps its minimum: a
        // wider stored sidebar is shown narrower and the divider stops there.
        function test_sidebarLeavesTheMainColumnItsMinimum() {
            const settings = fixtures.newSettings()
            settings.sidebarWidth = 520
            const view = make({ isFloatingWindow: true, settings: settings })
            view.anchors.fill = undefined
            view.width = 860
            const room = 860 - 8 - MainViewLayout.mainColumnMinimum
            tryCompare(findChild(view, "sidebar"), "width", room)
            verify(findChild(view, "mainColumn").width >= MainViewLayout.mainColumnMinimum)
            dragDivider(view, 100)
            compare(settings.sidebarWidth, room)
            dragDivider(view, -30)
            compare(settings.sidebarWidth, room - 30)
            tryCompare(findChild(view, "sidebar"), "width", room - 30)
        }

        function test_dividerInPopoverDoesNothing() {
            const settings = fixtures.newSettings()
            const view = make({ isFloatingWindow: false, settings: settings })
            dragDivider(view, 60)
            compare(settings.sidebarWidth, 280)
            compare(findChild(view, "sidebar").width, 260)
        }

        function test_dividerCursorOnlyInFloatingWindow() {
            const floating = make({ isFloatingWindow: true })
            compare(findChild(floating, "dividerArea").cursorShape, Qt.SplitHCursor)
            verify(findChild(floating, "dividerArea").hoverEnabled)
            const popover = make({ isFloatingWindow: false })
            compare(findChild(popover, "dividerArea").cursorShape, Qt.ArrowCursor)
            verify(!findChild(popover, "dividerArea").hoverEnabled)
        }

        function test_zoomKeys_data() {
            return [
                { tag: "= steps up", start: 1.0, key: Qt.Key_Equal, mods: Qt.ControlModifier, result: 1.1 },
                { tag: "+ stops at 1.6", start: 1.6, key: Qt.Key_Plus, mods: Qt.ControlModifier, result: 1.6 },
                { tag: "- stops at 0.8", start: 0.8, key: Qt.Key_Minus, mods: Qt.ControlModifier, result: 0.8 },
                { tag: "0 resets", start: 1.4, key: Qt.Key_0, mods: Qt.ControlModifier, result: 1.0 },
                { tag: "from 3.0 down", start: 3.0, key: Qt.Key_Minus, mods: Qt.ControlModifier, result: 2.9 },
                { tag: "without command", start: 1.0, key: Qt.Key_Equal, mods: Qt.NoModifier, result: 1.0 },
                { tag: "other key", start: 1.0, key: Qt.Key_A, mods: Qt.ControlModifier, result: 1.0 },
            ]
        }
        function test_zoomKeys(data) {
            const settings = fixtures.newSettings()
            settings.uiScale = data.start
            make({ settings: settings })
            keyClick(data.key, data.mods)
            fuzzyCompare(settings.uiScale, data.result, 1e-9)
        }

        function test_uiScaleReachesOnlyTheSidebar() {
            const settings = fixtures.newSettings()
            settings.uiScale = 1.3
            const view = make({ settings: settings })
            const sidebar = findChild(view, "sidebar")
            compare(sidebar.children[0].UiScale.value, 1.3)
            compare(findChild(view, "header").UiScale.value, 1.0)
            settings.uiScale = -4  // not a usable scale: drawn at 1
            compare(sidebar.children[0].UiScale.value, 1.0)
        }

        function test_modeSwitchRebuildsTheBasicEditor() {
            const eq = fixtures.newEqualizer()
            const view = make({ equalizer: eq })
            compare(view.eqMode, "Avanzado")
            verify(findChild(view, "advancedEditor") !== null)
            const picker = findChild(view, "modePicker")
            mouseClick(findChild(picker, "segment0"))
            compare(view.eqMode, "Básico")
            const editor = findChild(view, "editor")
            const first = editor.item
            compare(first.bass, 0)
            mouseClick(findChild(picker, "segment2"))
            compare(view.eqMode, "Experto")
            // Bands changed elsewhere while another editor was shown.
            for (let i = 0; i < 3; ++i) fixtures.setGain(eq, i, 4)
            mouseClick(findChild(picker, "segment0"))
            verify(editor.item !== first)
            compare(editor.item.bass, 4)
        }

        function test_detachButton() {
            const none = make({ canDetach: false })
            verify(!findChild(none, "detachButton").visible)
            const popover = make({ canDetach: true, isFloatingWindow: false })
            const button = findChild(popover, "detachButton")
            verify(button.visible)
            compare(button.width, 26)
            compare(findChild(popover, "detachSymbol").name, "arrow.up.left.and.arrow.down.right")
            spy.clear(); spy.target = popover; spy.signalName = "detachToggled"
            mouseClick(button)
            compare(spy.count, 1)
            const floating = make({ canDetach: true, isFloatingWindow: true })
            compare(findChild(floating, "detachSymbol").name, "arrow.down.right.and.arrow.up.left")
        }

        function test_onOffButton() {
            const eq = fixtures.newEqualizer()
            const view = make({ equalizer: eq })
            const button = findChild(view, "onOffButton")
            const text = findChild(view, "onOffText")
            compare(text.text, "ON")
            verify(near(button.color, Palette.chipBackground))
            verify(findChild(view, "onOffLed").on)
            mouseClick(button)
            compare(eq.isEnabled, false)
            compare(text.text, "OFF")
            verify(near(text.color, Palette.inkSoft))
            verify(!findChild(view, "onOffLed").on)
            verify(near(button.border.color, Palette.hairlineStrong))
            mouseClick(button)
            compare(eq.isEnabled, true)
        }

        function test_headerGeometry() {
            const view = make({})
            compare(findChild(view, "header").height, 44)
            compare(findChild(view, "mixStrip").height, 30)
            verify(findChild(view, "modePicker").width <= 340)
            compare(findChild(findChild(view, "header"), "title").text, "Ecualizador")
            compare(view.implicitWidth, 860)
            compare(view.implicitHeight, 660)
        }
    }
}
