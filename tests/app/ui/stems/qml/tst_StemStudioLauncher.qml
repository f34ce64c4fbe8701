// The Stem Studio launcher follows the availability setting: a button that
// opens the studio, or a notice.
import Pelorin.Kit
import Pelorin.Stems
import QtQuick
import QtTest

Item {
    id: root
    width: 300
    height: 120

    Component { id: launcherComponent; StemStudioLauncher { width: 280 } }

    TestCase {
        name: "StemStudioLauncher"
        when: windowShown

        function cleanup() { fixtures.setStemStudioAvailable(true) }

        function test_offeredOpensTheStudio() {
            fixtures.setStemStudioAvailable(true)
            const launcher = createTemporaryObject(launcherComponent, root)
            verify(waitForRendering(launcher, 60000), "launcher was never drawn")
            const button = findChild(launcher, "openButton")
            verify(button.visible)
            verify(!findChild(launcher, "notice").visible)
            compare(button.title, "Abrir Stem Studio")
            const before = fixtures.openCount
            mouseClick(button)
            compare(fixtures.openCount, before + 1)
        }

        function test_notOfferedShowsTheNotice() {
            fixtures.setStemStudioAvailable(false)
            const launcher = createTemporaryObject(launcherComponent, root)
            verify(waitForRendering(launcher, 60000), "launcher was never drawn")
            verify(!findChild(launcher, "openButton").visible)
            verify(findChild(launcher, "notice").visible)
            compare(findChild(launcher, "noticeText").text, "Stem Studio requiere un Mac con Apple Silicon.")
            const before = fixtures.openCount
            StemStudioLauncherAction.open()
            compare(fixtures.openCount, before, "the studio cannot be opened")
        }

        function test_theSettingIsReadAgainWhenShown() {
            fixtures.setStemStudioAvailable(false)
            const launcher = createTemporaryObject(launcherComponent, root)
            verify(!findChild(launcher, "openButton").visible)
            launcher.visible = false
            fixtures.setStemStudioAvailable(true)
            launcher.visible = true
            verify(findChild(launcher, "openButton").visible)
        }
    }
}
