// The spectrum view's pixels: the surface, the filled curve under a flat
// spectrum, and nothing but the grid when there is no usable curve.
import Pelorin.Kit
import Pelorin.Panels
import QtQuick
import QtTest

Item {
    id: root
    width: 400
    height: 300

    Component { id: viewComponent; SpectrumPane { width: 330; height: 264 } }

    TestCase {
        name: "SpectrumView"
        when: windowShown

        function near(a, b) {
            const x = Qt.color(a), y = Qt.color(b)
            return Math.abs(x.r - y.r) <= 2 / 255 && Math.abs(x.g - y.g) <= 2 / 255 && Math.abs(x.b - y.b) <= 2 / 255
        }
        function over(c, base) {
            return Qt.rgba(c.r * c.a + base.r * (1 - c.a), c.g * c.a + base.g * (1 - c.a), c.b * c.a + base.b * (1 - c.a), 1)
        }

        // A flat -27 dB spectrum: y = (1 - 33/66) * 264 = 132. Below the
        // line the wash fills, above it the surface shows.
        function test_flatSpectrumFillsBelowTheCurve() {
            const analyzer = fixtures.newAnalyzer()
            const view = createTemporaryObject(viewComponent, root, { analyzer: analyzer, sampleRate: 48000 })
            fixtures.publishFlat(analyzer, -27)
            verify(waitForRendering(view, 60000), "view was never drawn")
            const image = grabImage(view)
            // Sampled between grid lines (x = 150 lies between the 200 Hz and 500 Hz lines).
            verify(near(image.pixel(150, 60), Palette.surface), "above: " + image.pixel(150, 60))
            verify(near(image.pixel(150, 200), over(Palette.signalWash, Palette.surface)), "below: " + image.pixel(150, 200))
            // The 1-point line lies across the pixel row at 132: red dominates there.
            const line = Qt.color(image.pixel(150, 132)), below = Qt.color(image.pixel(150, 200))
            verify(line.g < below.g - 0.1 && line.r > line.g + 0.25, "line: " + image.pixel(150, 132))
        }

        function test_noCurveWithoutAUsableRate() {
            const analyzer = fixtures.newAnalyzer()
            const view = createTemporaryObject(viewComponent, root, { analyzer: analyzer, sampleRate: 0 })
            fixtures.publishFlat(analyzer, -27)
            verify(waitForRendering(view, 60000), "view was never drawn")
            verify(near(grabImage(view).pixel(150, 200), Palette.surface))
        }

        function test_recoloursWithTheAppearance() {
            const view = createTemporaryObject(viewComponent, root, { analyzer: fixtures.newAnalyzer() })
            verify(waitForRendering(view, 60000), "view was never drawn")
            verify(near(grabImage(view).pixel(150, 60), Palette.surface))
            Palette.appearanceOverride = Palette.Dark
            verify(waitForRendering(view, 60000), "view was never drawn")
            verify(near(grabImage(view).pixel(150, 60), Qt.rgba(0.129, 0.125, 0.110, 1)))
            Palette.appearanceOverride = Palette.Light
        }
    }
}
