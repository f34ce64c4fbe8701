// The mix strip over a real monitor: chips per application, remembered
// volumes, volume records only for clients, plain-text names, the empty
// notice, the title text and the applications' icons.
import Pelorin.Kit
import Pelorin.Sidebar
import QtQuick
import QtTest

Item {
    id: root
    width: 900
    height: 60

    Component {
        id: chipComponent
        AppChip { name: "app" }
    }

    Component {
        id: stripComponent
        MixStrip { width: 860; height: 30 }
    }

    TestCase {
        name: "MixStrip"
        when: windowShown

        property var world
        property var strip

        function init() {
            world = fixtures.newMix()
            strip = createTemporaryObject(stripComponent, root, { mixModel: world.model })
        }
        function chip(id) { return findChild(strip, "chip-" + id) }
        function slider(id) { return findChild(chip(id), "appSlider") }
        function percent(id) { return findChild(chip(id), "appPercent").text }

        function test_emptyShowsTheNotice() {
            verify(findChild(strip, "emptyNotice").visible)
            verify(!findChild(strip, "nowPlaying").visible)
            world.playing([{ id: 11, name: "com.spotify.client" }])
            verify(!findChild(strip, "emptyNotice").visible)
            verify(chip("com.spotify.client-11"))
        }

        function test_titleTextAfterTheChips() {
            var title = findChild(strip, "nowPlaying")
            world.nowPlaying("Canción", "")
            verify(title.visible)
            compare(title.text, "Canción — ")
            compare(title.textFormat, Text.PlainText)
            verify(findChild(strip, "emptyNotice").visible)  // with no applications, before the title
            world.nowPlaying("Canción", "Artista")
            compare(title.text, "Canción — Artista")
            world.playing([{ id: 11, name: "io.mpv" }])
            verify(waitForRendering(strip, 60000), "strip was never drawn")
            verify(title.x > chip("io.mpv-11").x)
            world.nowPlaying("", "Artista")
            verify(!title.visible)
        }

        function test_valueSurvivesTheApplicationLeavingAndReturning() {
            world.playing([{ id: 11, name: "com.spotify.client" }, { id: 12, name: "io.mpv" }])
            compare(percent("com.spotify.client-11"), "100")
            var s = slider("com.spotify.client-11")
            // Drag the knob to the far right: 1.5.
            mousePress(s, 5, s.height / 2)
            mouseMove(s, s.width + 20, s.height / 2)
            mouseRelease(s, s.width + 20, s.height / 2)
            compare(percent("com.spotify.client-11"), "150")
            fuzzyCompare(world.remembered("com.spotify.client"), 1.5, 1e-6)
            world.playing([{ id: 12, name: "io.mpv" }])
            verify(!chip("com.spotify.client-11"))
            world.playing([{ id: 12, name: "io.mpv" }, { id: 11, name: "com.spotify.client" }])
            compare(percent("com.spotify.client-11"), "150")
            compare(slider("com.spotify.client-11").value, 1.5)
        }

        function test_recordsOnlyForClientIdsOtherThanZero() {
            world.playing([{ id: 11, name: "com.spotify.client" }])
            var s = slider("com.spotify.client-11")
            mouseClick(s, s.width / 2, s.height / 2)
            var records = world.volumeRecords()
            compare(records.length, 1)
            compare(records[0].id, 11)
            fuzzyCompare(records[0].volume, s.value, 1e-6)
            // A chip without a client id changes the map only. Such rows come
            // from the running-applications list; here a stand-in chip.
            var lone = createTemporaryObject(Qt.createComponent("qrc:/Pelorin/Sidebar/AppVolumeSlider.qml"), root,
                                             { bundleID: "com.apple.Music", clientID: 0, mixModel: world.model })
            var ls = findChild(lone, "appSlider")
            mouseClick(ls, ls.width / 4, ls.height / 2)
            verify(world.remembered("com.apple.Music") > 0)
            compare(world.volumeRecords().length, 1)
        }

        function test_rememberedValueIsLoadedAndSentAgain() {
            world.playing([{ id: 11, name: "com.spotify.client" }])
            var s = slider("com.spotify.client-11")
            mouseClick(s, s.width - 1, s.height / 2)
            world.playing([])
            var before = world.volumeRecords()
            compare(before.length, 1)
            // Back with another client id: the load counts as a change.
            world.playing([{ id: 21, name: "com.spotify.client" }])
            var records = world.volumeRecords()
            compare(records.length, 2)
            compare(records[1].id, 21)
            fuzzyCompare(records[1].volume, before[0].volume, 1e-6)
        }

        function test_namesArePlainTextAndFaintWhenMuted() {
            world.playing([{ id: 11, name: "<b>x</b>", muted: true }, { id: 12, name: "io.mpv" }])
            var name = findChild(chip("<b>x</b>-11"), "appName")
            compare(name.text, "<b>x</b>")
            compare(name.textFormat, Text.PlainText)
            compare(String(name.color), String(Palette.inkFaint))
            compare(String(findChild(chip("io.mpv-12"), "appName").color), String(Palette.ink))
        }

        // Icons come from the desktop's icon theme by name; a name that is
        // not a plain theme name (here one that climbs out to an image beside
        // the theme) and a name the theme lacks give no icon.
        function test_theIconIsTheThemesAndOnlyForPlainNames() {
            var cases = [
                { icon: "pelorin-test-app", shown: true },
                { icon: "../../../outside", shown: false },
                { icon: "no-such-icon", shown: false },
                { icon: "", shown: false },
            ]
            for (var i = 0; i < cases.length; ++i) {
                var c = createTemporaryObject(chipComponent, root, { icon: cases[i].icon })
                var icon = findChild(c, "appIcon")
                compare(icon.visible, cases[i].shown, cases[i].icon)
                if (!cases[i].shown)
                    continue
                compare(icon.width, 13)
                compare(icon.height, 13)
                // The theme's red icon, drawn once the scene has rendered it.
                var middle = icon.mapToItem(c, 6.5, 6.5)
                tryVerify(function() {
                    return String(grabImage(c).pixel(middle.x, middle.y)) === String(Qt.rgba(1, 0, 0, 1))
                }, 3000, "the theme's icon is drawn")
            }
        }

        function test_levelFromTheClientElseTheOutput() {
            world.playing([{ id: 11, name: "io.mpv", peak: 0.5 }])
            compare(findChild(chip("io.mpv-11"), "appLevel").width, 15)
            world.playing([{ id: 11, name: "io.mpv", peak: 2 }])
            compare(findChild(chip("io.mpv-11"), "appLevel").width, 60)  // past the track
        }
    }
}
