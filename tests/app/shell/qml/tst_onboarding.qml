// The onboarding window as the user meets it: clicks through the steps, the
// install's four states, the device polling every 2 s on virtual time, and
// what "Finalizar" and the close button leave behind.
import Pelorin.Kit
import QtQuick
import QtTest

TestCase {
    id: test
    name: "Onboarding"
    when: windowShown

    function init() { onboarding.reset() }

    function item(name) {
        const found = findChild(onboarding.view, name)
        verify(found !== null, "no item " + name)
        return found
    }
    // The step is in place once its slide has ended.
    function waitForStep(index) {
        compare(onboarding.model.currentStep, index)
        const step = item("step" + index)
        tryCompare(step, "x", 0)
        tryCompare(step, "opacity", 1)
        for (let other = 0; other < 4; ++other)
            if (other !== index) tryCompare(item("step" + other), "visible", false)
    }
    function click(name) {
        const target = item(name)
        verify(target.visible, name + " is hidden")
        mouseClick(target)
    }
    function detectionText() { return item("detectionText").text }

    function test_window() {
        compare(onboarding.windowSize(), Qt.size(520, 480))
        waitForStep(0)
        compare(findChild(item("step0"), "title").text, "Bienvenido a Pelorin")
        compare(findChild(item("step0"), "symbol").name, "waveform.circle.fill")
        verify(!item("backButton").visible, "no way back from the first step")
    }

    function luminance(c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b }

    function test_primaryButtonsReadableInBothAppearances() {
        const button = item("startButton")
        const overrides = [Palette.Light, Palette.Dark]
        for (let i = 0; i < overrides.length; ++i) {
            Palette.appearanceOverride = overrides[i]
            const contrast = Math.abs(luminance(button.effectiveTextColor) - luminance(button.tint))
            verify(contrast > 0.5, "text and fill too alike: " + contrast + " in appearance " + i)
        }
        compare(button.effectiveTextColor, Palette.chipInk)
        Palette.appearanceOverride = Palette.Light
        compare(button.effectiveTextColor, Qt.color("white"))
        compare(button.width, 220)
    }

    function test_stepNavigation() {
        waitForStep(0)
        click("startButton")
        waitForStep(1)
        verify(item("backButton").visible)
        click("skipButton")             // "Omitir" without installing
        waitForStep(2)
        click("deviceNextButton")       // always enabled, even with no device
        waitForStep(3)
        click("backButton")
        waitForStep(2)
        click("backButton")
        waitForStep(1)
        click("backButton")
        waitForStep(0)
        verify(!item("backButton").visible)
    }

    // The step shown leaves to the leading edge and the new one comes to the
    // centre, forwards and backwards alike.
    function test_stepsLeaveToTheLeadingEdgeBothWays() {
        click("startButton")
        waitForStep(1)
        compare(item("step0").x, -item("step0").width)
        click("backButton")
        waitForStep(0)
        compare(item("step1").x, -item("step1").width)
        verify(item("step1").width > 0)
    }

    function test_stepBarsFollowTheStep() {
        const widths = () => [0, 1, 2, 3].map(i => item("bar" + i).width)
        compare(widths(), [16, 7, 7, 7])
        click("startButton")
        waitForStep(1)
        compare(widths(), [7, 16, 7, 7])
        compare(item("bar1").color, Palette.signal)
        compare(item("bar0").opacity, 0.3)
    }

    function test_installSucceeds() {
        click("startButton")
        waitForStep(1)
        verify(!item("installingRow").visible)
        compare(item("installButton").title, "Instalar driver")
        click("installButton")
        compare(onboarding.model.installState, "installing")
        verify(item("installingRow").visible)
        verify(!item("installButton").visible)
        verify(!item("skipButton").visible)
        // Success is reported 2 s after the command, once the server settled.
        onboarding.advance(1999)
        verify(item("installingRow").visible)
        onboarding.advance(1)
        compare(onboarding.model.installState, "success")
        verify(!item("installingRow").visible)
        verify(item("installedRow").visible)
        click("installedNextButton")
        waitForStep(2)
        onboarding.runPending()
        compare(detectionText(), "Dispositivo Pelorin detectado")
        verify(item("detectionLED").on)
        // The success row is still there on coming back.
        click("backButton")
        waitForStep(1)
        verify(item("installedRow").visible)
        verify(!item("installButton").visible)
    }

    function test_installFailsThenRetries() {
        click("startButton")
        waitForStep(1)
        onboarding.installFails("Request dismissed")
        click("installButton")
        onboarding.runPending()
        compare(onboarding.model.installState, "error")
        verify(item("installErrorRow").visible)
        compare(item("installError").text, "No se pudo instalar el driver: Request dismissed")
        compare(item("installButton").title, "Reintentar")
        verify(item("skipButton").visible)
        verify(!item("installedRow").visible)
        onboarding.installSucceeds()
        click("installButton")
        onboarding.advance(2000)
        compare(onboarding.model.installState, "success")
        verify(!item("installErrorRow").visible)
    }

    function test_errorTextIsPlainText() {
        click("startButton")
        waitForStep(1)
        onboarding.installFails("<b>bold</b>")
        click("installButton")
        onboarding.runPending()
        compare(item("installError").textFormat, Text.PlainText)
        compare(item("installError").text, "No se pudo instalar el driver: <b>bold</b>")
    }

    function test_devicePollingEveryTwoSecondsWhileTheStepIsShown() {
        click("startButton")
        waitForStep(1)
        click("skipButton")
        waitForStep(2)
        verify(onboarding.model.isPolling)
        onboarding.runPending()         // the check made on arrival
        compare(detectionText(), "Dispositivo Pelorin no detectado")
        verify(!item("detectionLED").on)
        // The driver turns up while the step is shown: the next check, 2 s
        // after the first, sees it; not a moment before.
        onboarding.placeDriver()
        onboarding.advance(1999)
        compare(detectionText(), "Dispositivo Pelorin no detectado")
        onboarding.advance(1)
        compare(detectionText(), "Dispositivo Pelorin detectado")
        verify(item("detectionLED").on)

        // Leaving the step stops the checks: a driver removed meanwhile is
        // not noticed however long the user stays away.
        click("backButton")
        waitForStep(1)
        verify(!onboarding.model.isPolling)
        onboarding.removeDriver()
        onboarding.advance(10000)
        verify(onboarding.model.isDeviceDetected)

        // Coming back checks at once, without waiting for the period.
        click("skipButton")
        waitForStep(2)
        verify(onboarding.model.isPolling)
        onboarding.runPending()
        compare(detectionText(), "Dispositivo Pelorin no detectado")

        click("deviceNextButton")
        waitForStep(3)
        verify(!onboarding.model.isPolling)
    }

    function test_finishStoresCompletionAndClosesTheWindow() {
        click("startButton")
        waitForStep(1)
        click("skipButton")
        waitForStep(2)
        click("deviceNextButton")
        waitForStep(3)
        verify(!onboarding.onboardingCompletedWritten())
        click("finishButton")
        verify(onboarding.onboardingCompletedStored())
        compare(onboarding.completions(), 1)
        compare(onboarding.closesWithoutFinishing(), 0)
        verify(!onboarding.windowOpen())
        verify(!onboarding.model.isPolling)
    }

    function test_closingTheWindowIsNotFinishing() {
        click("startButton")
        waitForStep(1)
        onboarding.closeWindow()
        tryVerify(() => onboarding.closesWithoutFinishing() === 1)
        compare(onboarding.completions(), 0)
        verify(!onboarding.onboardingCompletedWritten())
    }
}
