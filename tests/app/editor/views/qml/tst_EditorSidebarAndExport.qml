// The settings sidebar and the export area as a user sees them: the
// background choices with their marks, the readouts, the zoom level row, the
// quality menus' faces, the overlay rows, and the export area's three states.
import Pelorin.Kit
import QtQuick
import QtTest
import Pelorin.Editor

Item {
    id: host
    width: 300
    height: 1400

    Component {
        id: sidebarComponent
        SettingsSidebar { width: 300; height: 1400 }
    }
    Component {
        id: exportComponent
        ExportArea { width: 300 }
    }

    TestCase {
        name: "EditorSidebarAndExport"
        when: windowShown

        function makeSidebar(clips, overlays) {
            const editor = fixtures.editor(clips, overlays)
            const sidebar = createTemporaryObject(sidebarComponent, host, { editor: editor })
            verify(sidebar)
            verify(waitForRendering(sidebar, 60000), "sidebar was never drawn")
            return sidebar
        }
        function segment(sidebar, i) { return findChild(findChild(sidebar, "backgroundPicker"), "segment" + i) }
        function cellBorder(sidebar, name) {
            const cell = findChild(sidebar, name)
            // The gradient cell's border is its second child; a colour cell is its own border.
            return cell.border !== undefined ? cell.border : cell.children[1].border
        }

        function test_aNewWindowShowsGradientsWithSunsetMarked() {
            const sidebar = makeSidebar(0, 0)
            verify(segment(sidebar, 0).selected)
            verify(findChild(sidebar, "gradientGrid").visible)
            compare(cellBorder(sidebar, "gradientCell0").width, 2)
            compare(cellBorder(sidebar, "gradientCell0").color, Palette.signal)
            for (let i = 1; i < 12; ++i) {
                compare(cellBorder(sidebar, "gradientCell" + i).width, 1)
                compare(cellBorder(sidebar, "gradientCell" + i).color, Palette.hairline)
            }
            mouseClick(findChild(sidebar, "gradientCell3"))
            compare(sidebar.model.selectedGradient, 3)
            compare(cellBorder(sidebar, "gradientCell3").width, 2)
        }

        function test_colourSwatchesKeepTheirMarkAcrossSwitches() {
            const sidebar = makeSidebar(0, 0)
            mouseClick(segment(sidebar, 1))
            verify(waitForRendering(sidebar, 60000), "sidebar was never drawn")
            verify(findChild(sidebar, "colorGrid").visible)
            verify(!findChild(sidebar, "gradientGrid").visible)
            for (let i = 0; i < 12; ++i) compare(findChild(sidebar, "colorCell" + i).border.width, 1)
            mouseClick(findChild(sidebar, "colorCell2"))
            fuzzyCompare(sidebar.settings.solidColor.r, 0.4, 0.002)
            fuzzyCompare(sidebar.settings.solidColor.g, 0.4, 0.002)
            fuzzyCompare(sidebar.settings.solidColor.b, 0.4, 0.002)
            compare(sidebar.model.selectedColor, 2)
            compare(findChild(sidebar, "colorCell2").border.width, 2)
            mouseClick(segment(sidebar, 0))
            verify(waitForRendering(sidebar, 60000), "sidebar was never drawn")
            mouseClick(segment(sidebar, 1))
            verify(waitForRendering(sidebar, 60000), "sidebar was never drawn")
            compare(findChild(sidebar, "colorCell2").border.width, 2)
            compare(findChild(sidebar, "colorCell2").border.color, Palette.signal)
        }

        function test_imageAndHiddenBackgrounds() {
            const sidebar = makeSidebar(0, 0)
            mouseClick(segment(sidebar, 2))
            const button = findChild(sidebar, "backgroundImageButton")
            verify(button.visible)
            compare(sidebar.model.backgroundImageText, "Seleccionar imagen")
            mouseClick(segment(sidebar, 3))
            verify(findChild(sidebar, "hiddenCaption").visible)
            verify(!button.visible)
            verify(!findChild(sidebar, "gradientGrid").visible)
            verify(!findChild(sidebar, "colorGrid").visible)
        }

        function test_readoutsAndTheZoomLevelRow() {
            const sidebar = makeSidebar(0, 0)
            const padding = findChild(findChild(sidebar, "paddingRow"), "value")
            compare(padding.text, "40px")
            sidebar.settings.padding = 37.8
            compare(padding.text, "37px")
            compare(findChild(findChild(sidebar, "radiusRow"), "value").text, "12px")
            const level = findChild(sidebar, "zoomLevelRow")
            verify(!level.visible)
            mouseClick(findChild(findChild(sidebar, "zoomToggle"), "switch"))
            verify(sidebar.settings.autoZoomEnabled)
            verify(level.visible)
            compare(findChild(level, "value").text, "1.6x")
            mouseClick(findChild(findChild(sidebar, "zoomToggle"), "switch"))
            verify(!level.visible)
            compare(sidebar.settings.autoZoomLevel, 1.6)
        }

        function test_qualityMenuFaces() {
            const sidebar = makeSidebar(0, 0)
            compare(findChild(findChild(sidebar, "fpsMenu"), "menuFace").text, "60")
            compare(findChild(findChild(sidebar, "resolutionMenu"), "menuFace").text, "Nativa")
            compare(findChild(findChild(sidebar, "codecMenu"), "menuFace").text, "H.264")
            sidebar.model.chooseFramerate(0)
            compare(findChild(findChild(sidebar, "fpsMenu"), "menuFace").text, "30")
        }

        function test_overlayRowsSelectAndDelete() {
            const sidebar = makeSidebar(1, 2)
            const editor = sidebar.editor
            const first = editor.overlays[0].id
            const second = editor.overlays[1].id
            compare(editor.selectedOverlayId, second)
            const row0 = findChild(sidebar, "overlayRow0")
            verify(row0)
            compare(findChild(row0, "fileName").text, "logo0.png")
            compare(findChild(row0, "opacitySlider").value, 1)
            compare(row0.border.color, Palette.hairline)
            mouseClick(row0, 5, 5)
            compare(editor.selectedOverlayId, first)
            compare(row0.border.color, Palette.signal)
            mouseClick(findChild(findChild(sidebar, "overlayRow1"), "deleteOverlay"))
            compare(editor.overlays.length, 1)
            compare(editor.selectedOverlayId, first)  // another overlay: kept
            mouseClick(findChild(findChild(sidebar, "overlayRow0"), "deleteOverlay"))
            compare(editor.overlays.length, 0)
            compare(editor.selectedOverlayId, "")
        }

        function test_exportAreaStates() {
            const editor = fixtures.editor(0, 0)
            const area = createTemporaryObject(exportComponent, host, { editor: editor })
            verify(waitForRendering(area, 60000), "area was never drawn")
            verify(findChild(area, "exportButton").visible)
            verify(!findChild(area, "errorRow").visible)
            verify(!findChild(area, "progressBar").visible)
            compare(findChild(area, "percentage"), null)
            // Exporting: the bar, the caption and the truncated percentage.
            area.exporting = true
            area.progress = 0.999
            verify(waitForRendering(area, 60000), "area was never drawn")
            verify(!findChild(area, "exportButton").visible)
            verify(findChild(area, "exportingCaption").visible)
            compare(findChild(area, "percentage").text, "99 %")
            const bar = findChild(area, "progressBar")
            fuzzyCompare(findChild(area, "progressFill").width, bar.width * 0.999, 1e-6)
            area.progress = 0
            compare(findChild(area, "progressFill").width, 0)
            // Failed: an export without clips.
            area.exporting = false
            fixtures.exportTo(editor, "out.mp4")
            tryCompare(findChild(area, "errorRow"), "visible", true)
            compare(findChild(area, "errorText").text, "No hay clips para exportar")
            verify(findChild(area, "exportButton").visible)
        }
    }
}
