// The live separation panel: on a real separator (whose model is missing)
// for the switch, presets, mutes and gains; on stand-in separators for the
// status line of a running separation.
import Pelorin.Kit
import Pelorin.Stems
import QtQuick
import QtTest

Item {
    id: root
    width: 360
    height: 400

    Component { id: panelComponent; StemSeparatorView { width: 340 } }
    // Only what the panel reads, for the states that only a running
    // separator reaches.
    Component {
        id: runningSeparator
        QtObject {
            property bool isEnabled: true
            property bool isModelLoaded: true
            property bool isProcessing: false
            property bool hasStemsAvailable: false
            property string currentPreset: "all"
            property var stemGains: ({ drums: 1, bass: 1, other: 1, vocals: 1 })
            property var stemMuted: ({ drums: false, bass: false, other: false, vocals: false })
        }
    }

    TestCase {
        name: "StemSeparatorView"
        when: windowShown

        function near(a, b) {
            const x = Qt.color(a), y = Qt.color(b)
            return Math.abs(x.r - y.r) <= 2 / 255 && Math.abs(x.g - y.g) <= 2 / 255
                && Math.abs(x.b - y.b) <= 2 / 255 && Math.abs(x.a - y.a) <= 2 / 255
        }
        function make(separator) {
            const panel = createTemporaryObject(panelComponent, root, { stemSeparator: separator })
            verify(waitForRendering(panel, 60000), "panel was never drawn")
            return panel
        }
        function switchedOn() {
            const separator = fixtures.liveSeparator()
            separator.isEnabled = true
            return separator
        }
        function row(panel, stem) { return findChild(panel, "stem_" + stem) }
        function part(panel, stem, name) { return findChild(row(panel, stem), name) }

        function test_aMissingModelShowsOnlyTheHeader() {
            const separator = fixtures.liveSeparator()
            const panel = make(separator)
            verify(findChild(panel, "modelMissing").visible)
            compare(findChild(panel, "modelMissing").text, "Modelo no disponible")
            const toggle = findChild(panel, "toggle")
            verify(!toggle.enabled)
            mouseClick(findChild(toggle, "switch"))
            verify(!separator.isEnabled, "the switch cannot be turned on")
            for (const name of ["status", "presetStrip", "stemRows"]) verify(!findChild(panel, name).visible, name)
            verify(near(findChild(panel, "title").color, Palette.inkSoft))
        }

        function test_statusFollowsTheSeparator_data() {
            return [
                { tag: "accumulating", processing: false, available: false, text: "Acumulando audio…", lit: false },
                { tag: "processing", processing: true, available: true, text: "Procesando audio…", lit: false },
                { tag: "active", processing: false, available: true, text: "Separación activa", lit: true },
            ]
        }
        function test_statusFollowsTheSeparator(data) {
            const separator = createTemporaryObject(runningSeparator, root,
                { isProcessing: data.processing, hasStemsAvailable: data.available })
            const panel = make(separator)
            verify(!findChild(panel, "modelMissing").visible)
            verify(findChild(panel, "status").visible)
            compare(findChild(panel, "statusText").text, data.text)
            compare(findChild(panel, "busy").visible, data.processing)
            compare(findChild(panel, "led").visible, !data.processing)
            if (!data.processing) compare(findChild(panel, "led").on, data.lit)
            verify(near(findChild(panel, "statusText").color, data.lit ? Palette.signal : Palette.inkFaint))
            verify(near(findChild(panel, "title").color, Palette.ink))
        }

        function test_muteMovesTheSelectionToAllAndLeavesTheOtherStems() {
            const separator = switchedOn()
            const panel = make(separator)
            separator.currentPreset = "karaoke"
            separator.stemGains = { drums: 0.5, bass: 1, other: 1, vocals: 1 }
            mouseClick(part(panel, "bass", "mute"))
            compare(separator.currentPreset, "all")
            compare(separator.stemMuted.bass, true)
            compare(separator.stemMuted.vocals, true, "the karaoke mute stays")
            compare(separator.stemGains.drums, 0.5)
            verify(near(findChild(panel, "preset_all").color, Palette.chipBackground))
            verify(near(findChild(panel, "preset_karaoke").color, "transparent"))
            // A muted stem: filled M, greyed label, disabled slider, percentage kept.
            verify(near(part(panel, "bass", "mute").color, Palette.signal))
            verify(near(part(panel, "bass", "label").color, Palette.inkFaint))
            verify(!part(panel, "bass", "gain").enabled)
            compare(part(panel, "bass", "percent").text, "100 %")
            mouseClick(part(panel, "bass", "mute"))
            compare(separator.stemMuted.bass, false)
            verify(part(panel, "bass", "gain").enabled)
        }

        function test_aSliderChangesOneGainAndKeepsThePreset() {
            const separator = switchedOn()
            const panel = make(separator)
            separator.currentPreset = "karaoke"
            const slider = part(panel, "drums", "gain")
            // A click a third of the way along the track: 0.5 of 0...1.5.
            mouseClick(slider, slider.leftPadding + slider.availableWidth / 3, slider.height / 2)
            fuzzyCompare(separator.stemGains.drums, 0.5, 0.03)
            compare(separator.stemGains.bass, 1)
            compare(separator.currentPreset, "karaoke")
            compare(part(panel, "drums", "percent").text, Math.round(separator.stemGains.drums * 100) + " %")
        }

        function test_chipsApplyTheirPresetEvenWhenSelected() {
            const separator = switchedOn()
            const panel = make(separator)
            mouseClick(findChild(panel, "preset_vocals"))
            compare(separator.currentPreset, "vocals")
            for (const stem of ["drums", "bass", "other"]) verify(!part(panel, stem, "gain").enabled, stem)
            compare(part(panel, "vocals", "percent").text, "100 %")
            verify(near(findChild(panel, "preset_vocals").color, Palette.chipBackground))

            separator.stemGains = { drums: 1, bass: 1, other: 1, vocals: 0.25 }
            compare(part(panel, "vocals", "percent").text, "25 %")
            mouseClick(findChild(panel, "preset_vocals"))
            compare(separator.stemGains.vocals, 1, "choosing the selected preset again undoes the change")
            mouseClick(findChild(panel, "preset_all"))
            for (const stem of ["drums", "bass", "other", "vocals"]) verify(part(panel, stem, "gain").enabled, stem)
        }

        function test_switchingOffHidesTheControlsAndKeepsTheMix() {
            const separator = switchedOn()
            const panel = make(separator)
            verify(findChild(panel, "stemRows").visible)
            separator.currentPreset = "bass"
            separator.isEnabled = false
            for (const name of ["status", "presetStrip", "stemRows"]) verify(!findChild(panel, name).visible, name)
            separator.isEnabled = true
            compare(separator.currentPreset, "bass")
            verify(!part(panel, "drums", "gain").enabled)
        }
    }
}
