// The recording views driven like a user: mode and format pickers, an audio
// take from "Grabar" to "Detener" with pause, the header badge's dot, the
// error banner, the permission card, the sources fetched each time the
// panel comes on screen, the recent recordings' rows and buttons (dimmed
// when their file went away), the Studio's edit action and its launcher.
import Pelorin.Kit
import Pelorin.Recording
import QtQuick
import QtQuick.Window
import QtTest

Item {
    id: root
    width: 900
    height: 700

    Component {
        id: recordingView
        RecordingView { width: 360; height: 600 }
    }
    Component {
        id: historyView
        RecordingHistoryView { width: 520; height: 500 }
    }
    Component {
        id: studioView
        StudioView { }
    }
    Component {
        id: launcher
        StudioLauncher { width: 300 }
    }
    Component {
        id: spy
        SignalSpy { }
    }
    Component {
        id: panelWindow
        Window {
            width: 360
            height: 600
            property alias view: content
            RecordingView { id: content; anchors.fill: parent }
        }
    }
    Component {
        id: historyWindow
        Window {
            width: 520
            height: 500
            property alias view: content
            RecordingHistoryView { id: content; anchors.fill: parent }
        }
    }

    TestCase {
        name: "RecordingViews"
        when: windowShown

        function panel(objects, mode) {
            const view = createTemporaryObject(recordingView, root,
                                               { recorder: objects.recorder, screenRecorder: objects.screenRecorder })
            if (mode) view.mode = mode
            verify(waitForRendering(view, 60000), "view was never drawn")
            return view
        }
        function shown(item) {
            for (let i = item; i; i = i.parent) if (!i.visible) return false
            return true
        }

        function test_modePickerSwitchesThePanel() {
            const view = panel(fixtures.objects())
            const picker = findChild(view, "modePicker")
            compare(findChild(view, "title").text, "Grabación de audio")
            compare(findChild(view, "modeChip").number, "01")
            mouseClick(findChild(picker, "segment1"))
            compare(view.mode, "Pantalla")
            compare(findChild(view, "title").text, "Grabación de pantalla")
            compare(findChild(view, "modeChip").number, "02")
            verify(shown(findChild(view, "screenPanel")))
            verify(!shown(findChild(view, "audioPanel")))
            mouseClick(findChild(picker, "segment0"))
            compare(view.mode, "Audio")
        }

        function test_formatPickerWritesTheRecorder() {
            const objects = fixtures.objects()
            const view = panel(objects)
            const picker = findChild(view, "formatPicker")
            mouseClick(findChild(picker, "segment0"))
            compare(fixtures.audioFormat(objects), "WAV")
            mouseClick(findChild(picker, "segment2"))
            compare(fixtures.audioFormat(objects), "AIFF")
            compare(picker.selection, "AIFF")
        }

        function test_audioTakeFromGrabarToDetener() {
            const objects = fixtures.objects()
            const view = panel(objects)
            const badge = findChild(view, "badge")
            verify(!badge.visible)
            mouseClick(findChild(view, "recordButton"))
            verify(objects.recorder.isRecording)
            tryVerify(() => !findChild(view, "modePicker").visible)
            verify(badge.visible)
            compare(badge.text, "00:00.0")
            verify(shown(findChild(findChild(view, "audioPanel"), "recordingControls")))

            const pause = findChild(findChild(view, "audioPanel"), "pauseButton")
            compare(findChild(pause, "symbol").name, "pause.fill")
            mouseClick(pause)
            verify(objects.recorder.isPaused)
            compare(findChild(pause, "symbol").name, "play.fill")
            compare(badge.dotOpacity, 0.3)
            verify(badge.pulsing)
            mouseClick(pause)
            verify(!objects.recorder.isPaused)
            compare(badge.dotOpacity, 1.0)

            mouseClick(findChild(findChild(view, "audioPanel"), "stopButton"))
            verify(!objects.recorder.isRecording)
            verify(findChild(view, "modePicker").visible)
            verify(!badge.visible)
        }

        // The dot pulses between its two opacities after a change of the
        // paused state, back and forth, again and again.
        function test_badgeDotPulsesForeverAfterAPauseChange() {
            const objects = fixtures.objects()
            const view = panel(objects)
            const badge = findChild(view, "badge")
            const dot = findChild(badge, "dot")
            mouseClick(findChild(view, "recordButton"))
            tryVerify(() => badge.visible)
            compare(dot.opacity, 1.0)
            verify(!badge.pulsing)
            const there = findChild(badge, "pulseThere")
            const back = findChild(badge, "pulseBack")
            compare(there.duration, 800)
            compare(back.duration, 800)
            compare(there.easing.type, Easing.BezierSpline)
            compare(there.easing.bezierCurve, [0.42, 0, 0.58, 1, 1, 1])

            mouseClick(findChild(findChild(view, "audioPanel"), "pauseButton"))
            verify(objects.recorder.isPaused)
            verify(badge.pulsing)
            compare(badge.dotOpacity, 0.3)
            for (let swing = 0; swing < 2; ++swing) {
                tryVerify(() => dot.opacity < 0.32, 5000, "the dot fades to 0.3")
                tryVerify(() => dot.opacity > 0.98, 5000, "and comes back")
            }
            mouseClick(findChild(findChild(view, "audioPanel"), "pauseButton"))
            verify(!objects.recorder.isPaused)
            verify(badge.pulsing)
            tryVerify(() => dot.opacity < 0.32, 5000)
            tryVerify(() => dot.opacity > 0.98, 5000)
            mouseClick(findChild(findChild(view, "audioPanel"), "stopButton"))
            verify(!badge.visible)
            verify(!badge.pulsing)
        }

        // A panel opened on a take that is already paused shows the paused
        // dot, still: nothing changed while it was on screen.
        function test_badgeShownOnAPausedTakeRestsAtThePausedOpacity() {
            const objects = fixtures.objects()
            const first = panel(objects)
            mouseClick(findChild(first, "recordButton"))
            mouseClick(findChild(findChild(first, "audioPanel"), "pauseButton"))
            verify(objects.recorder.isPaused)
            const view = panel(objects)
            const badge = findChild(view, "badge")
            verify(badge.visible)
            compare(findChild(badge, "dot").opacity, 0.3)
            verify(!badge.pulsing)
            mouseClick(findChild(findChild(first, "audioPanel"), "stopButton"))
        }

        // Each time the panel comes on screen (its window shown again, or
        // the panel itself) it lists the sources again, once.
        function test_sourcesAreFetchedEachTimeThePanelComesOnScreen() {
            const objects = fixtures.objects()
            const refreshes = createTemporaryObject(spy, root, { target: objects.screenRecorder,
                                                                 signalName: "availableSourcesChanged" })
            const window = createTemporaryObject(panelWindow, root, { })
            window.view.recorder = objects.recorder
            window.view.screenRecorder = objects.screenRecorder
            fixtures.settle()
            compare(refreshes.count, 0, "not on screen before its window shows")
            window.show()
            tryCompare(refreshes, "count", 1, 5000)
            fixtures.settle()
            compare(refreshes.count, 1)
            window.hide()
            fixtures.settle()
            compare(refreshes.count, 1)
            window.show()
            tryCompare(refreshes, "count", 2, 5000)
            window.view.visible = false
            window.view.visible = true
            tryCompare(refreshes, "count", 3, 5000)
            fixtures.settle()
            compare(refreshes.count, 3)
        }

        // A file deleted while the list is away is dimmed when the list comes
        // back on screen (its window shown again). The Studio window's
        // activation is tested on a real X server, in the Studio's own test.
        function test_rowsOfDeletedFilesDimWhenTheListComesBackOnScreen() {
            const objects = fixtures.objects()
            const shown = createTemporaryObject(historyWindow, root, { })
            shown.view.history = objects.recordingHistory
            const url = fixtures.addEntry(objects, "borrado.mp4", true, true)
            shown.show()
            waitForRendering(shown.view)
            compare(findChild(shown.view, "row0").opacity, 1.0)
            shown.hide()
            verify(fixtures.removeFile(url))
            shown.show()
            tryCompare(findChild(shown.view, "row0"), "opacity", 0.4)
        }

        function test_audioRecordingStartedElsewhereShowsInScreenMode() {
            const objects = fixtures.objects()
            const view = panel(objects, "Pantalla")
            const other = panel(objects)
            mouseClick(findChild(other, "recordButton"))
            verify(objects.recorder.isRecording)
            verify(!findChild(view, "modePicker").visible)
            verify(findChild(view, "badge").visible)
            compare(view.mode, "Pantalla")
            verify(shown(findChild(view, "screenPanel")))
            mouseClick(findChild(findChild(other, "audioPanel"), "stopButton"))
        }

        function test_errorBannerShowsTheRecordersMessage() {
            const objects = fixtures.objects()
            fixtures.fillDisk(objects)
            const view = panel(objects)
            const banner = findChild(findChild(view, "audioPanel"), "errorBanner")
            verify(!banner.visible)
            mouseClick(findChild(view, "recordButton"))
            verify(!objects.recorder.isRecording)
            verify(banner.visible)
            compare(findChild(banner, "message").text,
                    "No hay espacio suficiente en el disco para grabar. Libera espacio e intentalo de nuevo.")
            compare(findChild(banner, "message").maximumLineCount, 2)
        }

        function test_permissionCardWithoutScreenAccess() {
            fixtures.denyScreenAccess(true)
            const objects = fixtures.objects()
            const view = panel(objects, "Pantalla")
            wait(200)  // the appearance task's refresh is refused
            verify(!objects.screenRecorder.hasPermission)
            verify(shown(findChild(view, "permissionCard")))
            verify(!shown(findChild(findChild(view, "screenPanel"), "idle")))
            fixtures.denyScreenAccess(false)
        }

        function test_screenIdlePanelAfterTheAppearance() {
            const objects = fixtures.objects()
            const view = panel(objects, "Pantalla")
            tryVerify(() => objects.screenRecorder.hasPermission, 60000)
            const screen = findChild(view, "screenPanel")
            tryVerify(() => shown(findChild(screen, "preview")), 60000)
            verify(!shown(findChild(screen, "placeholder")))
            verify(findChild(screen, "sourceMenu").text.startsWith("Pantalla "))
            const toggle = findChild(screen, "microphoneSwitch")
            mouseClick(findChild(toggle, "switch"))
            verify(objects.screenRecorder.includeMicrophone)
            mouseClick(findChild(toggle, "switch"))
            verify(!objects.screenRecorder.includeMicrophone)
        }

        function test_historyRowsAndButtons() {
            const objects = fixtures.objects()
            const list = createTemporaryObject(historyView, root, { history: objects.recordingHistory })
            verify(findChild(list, "emptyState").visible)
            const audio = fixtures.addEntry(objects, "voz.m4a", false, true)
            const video = fixtures.addEntry(objects, "pantalla.mp4", true, true)
            fixtures.addEntry(objects, "perdido.mp4", true, false)
            verify(waitForRendering(list, 60000), "list was never drawn")
            verify(!findChild(list, "emptyState").visible)
            const missing = findChild(list, "row0")
            const videoRow = findChild(list, "row1")
            const audioRow = findChild(list, "row2")
            compare(missing.opacity, 0.4)
            compare(videoRow.opacity, 1.0)
            compare(findChild(audioRow, "typeIcon").name, "waveform")
            verify(!findChild(audioRow, "editButton").visible)
            compare(findChild(videoRow, "typeIcon").name, "film")
            compare(findChild(videoRow, "extension").text, "MP4")
            compare(findChild(videoRow, "duration").text, "0:12")

            const edits = createTemporaryObject(spy, root, { target: list, signalName: "editVideo" })
            mouseClick(findChild(videoRow, "editButton"))
            compare(edits.count, 1)
            compare(edits.signalArguments[0][0], video)

            mouseClick(findChild(missing, "removeButton"))
            compare(fixtures.entryCount(objects), 2)
            tryCompare(list.model, "count", 2)
        }

        function test_studioEditFilesAnUnlistedVideoAndOpensTheEditor() {
            const objects = fixtures.objects()
            const studio = createTemporaryObject(studioView, root, { audioEngine: objects })
            const listed = fixtures.addEntry(objects, "listed.mp4", true, true)
            const before = fixtures.editorOpened().length
            studio.editVideo(listed)
            compare(fixtures.entryCount(objects), 1)
            const fresh = fixtures.fileUrl(objects, "nuevo.mp4")
            studio.editVideo(fresh)
            compare(fixtures.entryCount(objects), 2)
            const opened = fixtures.editorOpened()
            compare(opened.length, before + 2)
            compare(opened[opened.length - 1], fresh)

            // The row's edit button goes the same way.
            const history = findChild(studio, "historyView")
            verify(waitForRendering(history, 60000), "history was never drawn")
            mouseClick(findChild(findChild(history, "row1"), "editButton"))
            compare(fixtures.editorOpened().length, before + 3)
            compare(fixtures.entryCount(objects), 2)
        }

        function test_launcherOpensTheOneStudioWindow() {
            const objects = fixtures.objects()
            const button = createTemporaryObject(launcher, root, { audioEngine: objects })
            verify(waitForRendering(button, 60000), "button was never drawn")
            mouseClick(findChild(button, "launcherButton"))
            const window = StudioWindows.window()
            verify(window !== null)
            tryVerify(() => window.visible)
            compare(window.title, "Estudio")
            compare(window.width, 880)
            compare(window.height, 620)
            window.close()
            tryVerify(() => !window.visible)
            mouseClick(findChild(button, "launcherButton"))
            compare(StudioWindows.window(), window)
            tryVerify(() => window.visible)
        }
    }
}
