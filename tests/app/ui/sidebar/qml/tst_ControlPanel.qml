// The control panel's interactions, read back from the rendered items: the
// processing and preset modules, the master volume, the routing module and
// the scaled, scrolling column.
import Pelorin.Kit
import Pelorin.Sidebar
import QtQuick
import QtTest

Item {
    id: root
    width: 400
    height: 700

    Component {
        id: panelComponent
        Item {
            property alias panel: panel
            property real zoom: 1
            width: 260
            height: 660
            ControlPanel {
                id: panel
                anchors.fill: parent
                UiScale.value: parent.zoom
            }
        }
    }

    TestCase {
        name: "ControlPanel"
        when: windowShown

        property var world
        property var host
        property var panel

        function init() {
            world = fixtures.newPanel()
            host = createTemporaryObject(panelComponent, root)
            panel = host.panel
            panel.engine = world.engine
            panel.model = world.model
            verify(waitForRendering(panel, 60000), "panel was never drawn")
        }
        function child(name) {
            var item = findChild(panel, name)
            verify(item, "no item " + name)
            return item
        }
        function clickItem(name) {
            var item = child(name)
            mouseClick(item, item.width / 2, item.height / 2)
        }

        function test_modulesInOrderWithTheirHeaders() {
            var names = ["processingModule", "volumeModule", "routingModule", "presetModule", "spatialAudioModule",
                         "auHostModule", "stemSeparatorModule", "stemStudioModule", "stereoEQModule", "studioModule",
                         "apiModule"]
            var letters = "ABCDEFGHIJK"
            var titles = ["Procesamiento", "Volumen maestro", "Ruteo", "Preset", "Audio espacial", "Plugins AU",
                          "Separación de stems", "Stem Studio", "EQ estéreo", "Estudio de grabación", "API HTTP"]
            var lastY = -1
            for (var i = 0; i < names.length; ++i) {
                var module = child(names[i])
                verify(module.y > lastY, names[i] + " below the one before")
                lastY = module.y
                var header = findChild(module, "header")
                verify(header, "header of " + names[i])
                compare(header.letter, letters[i])
                compare(header.number, (i + 1 < 10 ? "0" : "") + (i + 1))
                compare(header.title, titles[i])
            }
        }

        function test_switchAndResetInCapitals() {
            var text = child("eqSwitchText")
            compare(text.text, "Activo")
            compare(text.font.capitalization, Font.AllUppercase)
            verify(child("eqLed").on)
            clickItem("eqSwitch")
            compare(world.equalizer.isEnabled, false)
            compare(text.text, "Inactivo")
            verify(!child("eqLed").on)
            compare(child("resetText").font.capitalization, Font.AllUppercase)
            // Reset while off: flat bands, still off.
            world.setBandGain(0, 6)
            world.engine.currentPresetIndex = 2
            clickItem("resetButton")
            compare(world.bandGain(0), 0)
            compare(world.engine.currentPresetIndex, 0)
            compare(world.equalizer.isEnabled, false)
        }

        function test_presetChosenAgainAppliesAgainWithoutRewritingTheIndex() {
            var menu = child("presetMenu")
            compare(menu.text, "Plano")
            menu.clicked()
            var popup = findChild(menu, "menu")
            tryVerify(() => popup.opened)
            compare(popup.count, 4)
            popup.itemAt(1).triggered()
            compare(world.engine.currentPresetIndex, 1)
            compare(world.bandGain(0), 5)
            compare(menu.text, "Rock")
            var writes = world.indexWrites()
            world.setBandGain(0, -9)
            popup.itemAt(1).triggered()
            compare(world.bandGain(0), 5)
            compare(world.indexWrites(), writes)
            world.engine.currentPresetIndex = -1
            compare(menu.text, "Personalizado")
            world.engine.currentPresetIndex = 99
            compare(menu.text, "Personalizado")
        }

        // A name is shown exactly as given: "&" is no keyboard mnemonic, in
        // the preset menu and the device menus alike.
        function test_menusShowNamesVerbatim() {
            var presetMenu = child("presetMenu")
            presetMenu.clicked()
            var popup = findChild(presetMenu, "menu")
            tryVerify(() => popup.opened)
            var item = popup.itemAt(3)
            compare(findChild(item, "label").text, "Bang & Olufsen")
            compare(item.text, "Bang && Olufsen", "the button carries no mnemonic")
            item.triggered()
            compare(presetMenu.text, "Bang & Olufsen")
            tryVerify(() => !popup.visible)

            var input = child("inputMenu")
            input.clicked()
            popup = findChild(input, "menu")
            tryVerify(() => popup.opened)
            compare(findChild(popup.itemAt(1), "label").text, "Interfaz USB & MIDI")
            popup.itemAt(1).triggered()
            compare(world.engine.selectedInputDeviceID, 7)
            compare(input.text, "Interfaz USB & MIDI")
        }

        function test_muteShowsSilenciadoAndEmptiesTheBar() {
            world.engine.volume = 1.2
            verify(!child("mutedText").visible)
            compare(child("percentText").text, "120")
            verify(child("percentSign").visible)
            verify(child("boostLabel").visible)
            clickItem("muteButton")
            compare(world.engine.isMuted, true)
            verify(child("mutedText").visible)
            verify(!child("percentText").visible)
            verify(!child("boostLabel").visible)
            compare(child("volumeBar").fraction, 0)
            compare(child("muteSymbol").name, "speaker.slash.fill")
            clickItem("muteButton")
            compare(world.engine.isMuted, false)
            compare(child("muteSymbol").name, "speaker.wave.2.fill")
            fuzzyCompare(child("volumeBar").fraction, 0.8, 1e-9)
        }

        function test_barClickUnmutesAndSetsTheVolumeBelowTheLimit() {
            var bar = child("volumeBar")
            compare(panel.sliderBarWidth, bar.width)  // measured once shown
            world.engine.isMuted = true
            world.engine.maxVolume = 1.5
            mouseClick(bar, 40, bar.height / 2)
            compare(world.engine.isMuted, false)
            fuzzyCompare(world.engine.volume, 40 / bar.width * 1.5, 1e-9)
            mouseClick(bar, 0, bar.height / 2)
            compare(world.engine.volume, 0)
            world.engine.maxVolume = 1.0
            fuzzyCompare(bar.limitFraction, 2 / 3, 1e-9)
            mouseClick(bar, bar.width - 1, bar.height / 2)
            compare(world.engine.volume, 1.0)
        }

        function test_limitAbove100ShowsTheWarning() {
            world.engine.maxVolume = 1.05
            var readout = child("limitReadout")
            compare(readout.value, "105 %")
            verify(readout.accent)
            verify(child("boostWarning").visible)
            world.engine.maxVolume = 1.0
            compare(readout.value, "100 %")
            verify(!readout.accent)
            verify(!child("boostWarning").visible)
        }

        function test_lowerLimitLeavesTheVolumeAndTheSliderReadsTheLimit() {
            world.engine.maxVolume = 1.5
            world.engine.volume = 1.2
            world.engine.maxVolume = 0.5
            compare(world.engine.volume, 1.2)
            compare(child("percentText").text, "120")
            compare(child("volumeSlider").value, 0.5)
        }

        function test_balanceTextAndMarks() {
            world.engine.balance = -0.3
            compare(child("balanceReadout").value, "L · 0.3")
            compare(String(child("leftMark").color), String(Palette.ink))
            compare(String(child("rightMark").color), String(Palette.inkFaint))
            world.engine.balance = 0.5
            compare(String(child("leftMark").color), String(Palette.inkFaint))
            compare(String(child("rightMark").color), String(Palette.ink))
            world.engine.balance = 0.015
            compare(child("balanceReadout").value, "Centro · 0.0")
        }

        function test_gainSliderDisabledWhileTheMicrophoneIsOff() {
            world.engine.micVolume = 0.8
            var slider = child("gainSlider")
            compare(child("gainText").text, "80 %")
            verify(slider.enabled)
            clickItem("micSwitch")
            compare(world.engine.micEnabled, false)
            verify(!slider.enabled)
            compare(slider.value, 0.8)
            compare(child("micSwitchText").text, "Silenciado")
            clickItem("micSwitch")
            verify(slider.enabled)
            compare(child("micSwitchText").text, "Activo")
        }

        function test_deviceMenusAndTheHeadphoneLink() {
            var output = child("outputMenu")
            compare(output.text, "Altavoces <b>x</b>")
            var text = findChild(output, "text")
            compare(text.textFormat, Text.PlainText)
            verify(!child("headphoneSettings").visible)
            compare(output.entries, ["AirPods de Ana", "Altavoces <b>x</b>", ""])
            output.chosen(0)
            compare(world.engine.selectedOutputDeviceID, 3)
            verify(child("headphoneSettings").visible)
            clickItem("headphoneSettings")
            compare(world.settingsOpened, 1)
            output.chosen(2)  // a name that cannot be read still selects
            compare(world.engine.selectedOutputDeviceID, 5)
            compare(output.text, "")
            world.engine.selectedOutputDeviceID = 0
            compare(output.text, "")
            verify(!child("headphoneSettings").visible)
            child("inputMenu").chosen(1)
            compare(world.engine.selectedInputDeviceID, 7)
        }

        function test_permissionBlockWhileDenied() {
            verify(!child("permissionBlock").visible)
            world.engine.micPermissionDenied = true
            verify(child("permissionBlock").visible)
            verify(waitForRendering(panel, 60000), "panel was never drawn")
            verify(child("permissionBlock").y > child("gainSlider").parent.y)
            clickItem("permissionButton")
            compare(world.permissionRequests, 1)
        }

        function test_metersClampTheirPeak() {
            var out = findChild(child("outMeter"), "level")
            world.engine.displayOutputPeak = 3
            compare(out.width, out.parent.width)
            world.engine.displayOutputPeak = -1
            compare(out.width, 0)
            world.engine.displayMicPeak = 0.5
            var input = findChild(child("inMeter"), "level")
            fuzzyCompare(input.width, input.parent.width / 2, 0.5)
        }

        function test_zoomLaysOutNarrowerAndScrollsToTheLastModule_data() {
            return [{ zoom: 1 }, { zoom: 1.6 }, { zoom: 0.8 }]
        }
        function test_zoomLaysOutNarrowerAndScrollsToTheLastModule(data) {
            host.zoom = data.zoom
            var column = child("column")
            var scroller = child("scroller")
            verify(waitForItemPolished(column, 60000), "the column was never laid out")
            fuzzyCompare(column.width, 260 / data.zoom, 1e-6)
            fuzzyCompare(scroller.contentHeight, column.implicitHeight * data.zoom, 1e-6)
            // Scrolled to the end, the last module is inside the view.
            scroller.contentY = Math.max(0, scroller.contentHeight - scroller.height)
            verify(waitForItemPolished(column, 60000), "the column was never laid out")
            var last = child("apiModule")
            var bottom = last.mapToItem(panel, 0, last.height).y
            var top = last.mapToItem(panel, 0, 0).y
            verify(top >= 0, "top " + top)
            verify(bottom <= panel.height + 0.5, "bottom " + bottom + " of " + panel.height)
            var widthDrawn = column.mapToItem(panel, column.width, 0).x
            fuzzyCompare(widthDrawn, 260, 0.01)
        }
    }
}
