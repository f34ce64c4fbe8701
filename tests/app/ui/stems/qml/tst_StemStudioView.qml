// The Stem Studio window's content over a stand-in session: the screen of
// each phase, the import button's state, the analysis cards and the ready
// screen's rows and controls.
import Pelorin.Kit
import Pelorin.Stems
import QtQuick
import QtTest

Item {
    id: root
    width: 760
    height: 560

    Component { id: viewComponent; StemStudioView { width: 760; height: 560 } }
    Component {
        id: sessionComponent
        QtObject {
            property string phase: "idle"
            property real progress: 0
            readonly property string progressText: StemText.progressPercent(progress)
            property string message
            readonly property bool importEnabled: StemText.importEnabled(phase)
            property string sourceName
            property bool hasAnalysis: false
            property string bpmText: "—"
            property string keyText: "—"
            property string lufsText: "—"
            property string peakText: "—"
            property bool isPlaying: false
            property real currentTime: 0
            property real duration: 0
            property var tracks: ListModel {}
            property var calls: []
            function importSong() { calls.push("import") }
            function togglePlay() { calls.push("play") }
            function seek(t) { calls.push("seek") }
            function setVolume(id, v) { calls.push("volume " + id) }
            function toggleMute(id) { calls.push("mute " + id) }
            function toggleSolo(id) { calls.push("solo " + id) }
            function exportMix() { calls.push("export") }
            function saveStem(id) { calls.push("save " + id) }
        }
    }

    TestCase {
        name: "StemStudioView"
        when: windowShown

        function near(a, b) {
            const x = Qt.color(a), y = Qt.color(b)
            return Math.abs(x.r - y.r) <= 2 / 255 && Math.abs(x.g - y.g) <= 2 / 255
                && Math.abs(x.b - y.b) <= 2 / 255 && Math.abs(x.a - y.a) <= 2 / 255
        }
        function make(properties) {
            // The session goes with the view, after it, as in the program.
            const view = createTemporaryObject(viewComponent, root)
            const session = sessionComponent.createObject(view, properties)
            view.session = session
            verify(waitForRendering(view, 60000), "view was never drawn")
            return { session: session, view: view }
        }
        function addTracks(session, names) {
            for (const name of names)
                session.tracks.append({ stemId: name, name: StemText.name(name), colorIndex: StemText.colorIndex(name),
                                        volume: 1, muted: name === "bass", soloed: false, peaks: [0.2, 0.8, 0.5] })
        }

        function test_eachPhaseHasItsScreenAndImportState_data() {
            return [
                { tag: "idle", screen: "idleScreen", enabled: true },
                { tag: "downloadingModel", screen: "downloadingScreen", enabled: false },
                { tag: "preparing", screen: "preparingScreen", enabled: false },
                { tag: "separating", screen: "separatingScreen", enabled: false },
                { tag: "failed", screen: "failedScreen", enabled: true },
                { tag: "ready", screen: "readyScreen", enabled: true },
            ]
        }
        function test_eachPhaseHasItsScreenAndImportState(data) {
            const f = make({ phase: data.tag, progress: 0.5, message: "No se pudo leer el archivo de audio." })
            verify(findChild(f.view, data.screen), data.screen)
            const button = findChild(f.view, "importButton")
            verify(near(button.color, data.enabled ? Palette.chipBackground : Palette.sunken))
            verify(near(findChild(button, "label").color, data.enabled ? Palette.chipInk : Palette.inkFaint))
            mouseClick(button)
            compare(f.session.calls.length, data.enabled ? 1 : 0)
        }

        function test_messagesAndCaptions() {
            const f = make({ phase: "failed", message: "No se pudo separar el audio. Inténtalo de nuevo en un momento." })
            const failed = findChild(f.view, "failedScreen")
            compare(findChild(failed, "title").text, "No se pudo separar")
            compare(findChild(failed, "text").text, f.session.message)
            f.session.phase = "idle"
            const idle = findChild(f.view, "idleScreen")
            compare(findChild(idle, "title").text, "Importa una canción para separarla")
            compare(findChild(idle, "text").text, "MP3 o WAV. Todo se procesa en tu equipo.")
            f.session.phase = "preparing"
            const preparing = findChild(f.view, "preparingScreen")
            compare(findChild(preparing, "caption").text, "Preparando el motor…")
            verify(findChild(preparing, "spinner").visible)
            verify(!findChild(preparing, "bar").visible)
        }

        function test_progressShowsTheWholePercentage_data() {
            return [
                { tag: "download 0.999", phase: "downloadingModel", progress: 0.999, text: "99 %",
                  caption: "Descargando modelo (solo la primera vez)…" },
                { tag: "separation 1", phase: "separating", progress: 1, text: "100 %", caption: "Separando stems…" },
                { tag: "separation 0.42", phase: "separating", progress: 0.42, text: "42 %", caption: "Separando stems…" },
            ]
        }
        function test_progressShowsTheWholePercentage(data) {
            const f = make({ phase: data.phase, progress: data.progress })
            compare(findChild(f.view, "percent").text, data.text)
            compare(findChild(f.view, "caption").text, data.caption)
            compare(findChild(f.view, "bar").value, data.progress)
        }

        function test_headerShowsTheSongWhenThereIsOne() {
            const f = make({})
            verify(!findChild(f.view, "sourceName").visible)
            compare(findChild(f.view, "title").text, "Stem Studio")
            f.session.sourceName = "canción.mp3"
            verify(findChild(f.view, "sourceName").visible)
            compare(findChild(f.view, "sourceName").text, "canción.mp3")
        }

        function test_analysisCards() {
            const f = make({ phase: "ready", hasAnalysis: true, keyText: "C# Minor" })
            const cards = ["BPM", "Tono", "LUFS", "Pico"]
            verify(findChild(f.view, "analysis").visible)
            compare(findChild(findChild(f.view, "card_Tono"), "value").text, "C# Minor")
            for (const card of ["BPM", "LUFS", "Pico"]) compare(findChild(findChild(f.view, "card_" + card), "value").text, "—")
            f.session.bpmText = "120"
            compare(findChild(findChild(f.view, "card_BPM"), "value").text, "120")
            f.session.hasAnalysis = false
            verify(!findChild(f.view, "analysis").visible)
        }

        function test_theReadyScreenTakesTheWidthWhenARunEnds() {
            const f = make({ phase: "separating", progress: 0.5 })
            f.session.phase = "ready"
            verify(waitForRendering(f.view, 60000), "f.view was never drawn")
            const ready = findChild(f.view, "readyScreen")
            compare(ready.width, findChild(f.view, "phaseScreen").width)
            const origin = ready.mapToItem(findChild(f.view, "phaseScreen"), 0, 0)
            compare(origin.x, 0)
            compare(origin.y, 0, "right under the divider, not centred in the space")
        }

        function test_readyScreenRowsAndControls() {
            const f = make({ phase: "ready", duration: 0 })
            addTracks(f.session, ["drums", "bass", "other", "vocals", "guitar", "strings"])
            verify(waitForRendering(f.view, 60000), "f.view was never drawn")
            compare(findChild(f.view, "position").to, 0.01, "a song of no length still gives the slider a range")
            compare(findChild(f.view, "time").text, "0:00 / 0:00")
            // The rows stand 14 points apart, like the screen's other parts.
            const drums = findChild(f.view, "track_drums"), bassRow = findChild(f.view, "track_bass")
            compare(bassRow.mapToItem(f.view, 0, 0).y - drums.mapToItem(f.view, 0, drums.height).y, 14)
            const strings = findChild(f.view, "track_strings")
            verify(strings)
            compare(findChild(strings, "name").text, "Strings")
            verify(near(findChild(strings, "colorBar").color, Palette.inkFaint))
            verify(near(findChild(findChild(f.view, "track_vocals"), "colorBar").color, Palette.bandColor(0)))
            compare(findChild(findChild(f.view, "track_drums"), "waveform").position, 0)
            const bass = findChild(f.view, "track_bass")
            verify(near(findChild(bass, "mute").color, Palette.signal))
            verify(findChild(bass, "waveform").muted)
            verify(near(findChild(bass, "volume").tint, Palette.inkFaint))

            mouseClick(findChild(bass, "mute"))
            mouseClick(findChild(strings, "solo"))
            mouseClick(findChild(strings, "save"))
            mouseClick(findChild(f.view, "playPause"))
            mouseClick(findChild(f.view, "exportMix"))
            compare(f.session.calls, ["mute bass", "solo strings", "save strings", "play", "export"])

            f.session.duration = 200
            f.session.currentTime = 50
            compare(findChild(f.view, "time").text, "0:50 / 3:20")
            compare(findChild(findChild(f.view, "track_other"), "waveform").position, 0.25)
        }
    }
}
