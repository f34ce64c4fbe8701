// The kit's components: the geometry, fonts and colours they fix, read back
// from the rendered items and from their pixels.
import Pelorin.Kit
import QtQuick
import QtTest

Item {
    id: root
    width: 600
    height: 600

    Component { id: chipComponent; SwissIndexChip { letter: "A"; number: "01" } }
    Component { id: headerComponent; SwissModuleHeader { width: 400; letter: "E"; number: "05"; title: "Reverb" } }
    Component { id: readoutComponent; SwissReadout { width: 300; label: "Volumen"; value: "72%" } }
    Component { id: dividerComponent; Item { width: 200; height: 100; property alias h: h; property alias v: v
        SwissDivider { id: h; width: parent.width }
        SwissDivider { id: v; vertical: true; height: parent.height } } }
    Component { id: ledComponent; SwissLED { size: 10 } }
    Component { id: barComponent; SwissBlockBar { width: 16 * 10 + 15 * 3; blocks: 16; blockHeight: 8 } }
    Component { id: buttonComponent; SwissActionButton { width: 300; title: "Grabar" } }
    Component { id: toggleComponent; SwissToggle { width: 200; text: "Reverb" } }
    Component { id: segmentedComponent; SwissSegmented { width: 301 } }
    Component { id: menuComponent; GlassyMenuLabel { width: 200 } }
    Component { id: capsComponent; CapsLabel { } }
    Component {
        id: narrowHeaderComponent
        SwissModuleHeader {
            letter: "J"; number: "10"; title: "Estudio de grabación"
            trailing: Component { Rectangle { objectName: "mute"; implicitWidth: 22; implicitHeight: 22 } }
        }
    }
    // A face with a list of thirty items, `y` down the 600-point window.
    Component {
        id: longMenuComponent
        Item {
            property alias face: face
            property alias menu: menu
            property real faceY: 0
            width: 600
            height: 600
            Rectangle {
                id: face
                x: 20
                y: parent.faceY
                width: 200
                height: 30
                KitMenu {
                    id: menu
                    Instantiator {
                        model: 30
                        delegate: KitMenuItem { title: "Preset " + (index + 1) }
                        onObjectAdded: (index, item) => menu.insertItem(index, item)
                        onObjectRemoved: (index, item) => menu.removeItem(item)
                    }
                }
            }
        }
    }

    SignalSpy { id: spy }

    TestCase {
        name: "Kit"
        when: windowShown

        function pixel(item, x, y) {
            var image = grabImage(item)
            return image.pixel(x, y)
        }
        // Equal within one step of 8 bits a channel.
        function sameColor(actual, expected, message) {
            var a = Qt.color(actual), e = Qt.color(expected)
            var ok = Math.abs(a.r - e.r) <= 1 / 255 && Math.abs(a.g - e.g) <= 1 / 255
                  && Math.abs(a.b - e.b) <= 1 / 255 && Math.abs(a.a - e.a) <= 1 / 255
            verify(ok, message + ": " + actual + " vs " + expected)
        }
        // Font letter spacing is kept in 1/64 steps.
        function spacing(font, expected) { fuzzyCompare(font.letterSpacing, expected, 1 / 64) }
        function child(item, name) { return findChild(item, name) }
        function opaqueOver(c, paper) {
            return Qt.rgba(c.r * c.a + paper.r * (1 - c.a), c.g * c.a + paper.g * (1 - c.a),
                           c.b * c.a + paper.b * (1 - c.a), 1)
        }
        function near(a, b) {
            return Math.abs(a.r - b.r) < 0.02 && Math.abs(a.g - b.g) < 0.02 && Math.abs(a.b - b.b) < 0.02
        }

        function init() { Palette.appearanceOverride = Palette.Light }

        function test_capsLabel_data() { return [{ size: 11 }, { size: 12 }, { size: 13 }] }
        function test_capsLabel(data) {
            var label = createTemporaryObject(capsComponent, root, { text: "Hola <b>R&B</b>", size: data.size })
            compare(label.font.pixelSize, data.size)
            verify(label.font.bold)
            spacing(label.font, 0.12 * data.size)
            compare(label.font.capitalization, Font.AllUppercase)
            compare(label.textFormat, Text.PlainText)
        }

        function test_indexChip_data() {
            return [{ filled: true, fill: Palette.chipBackground, ink: Palette.chipInk, border: "transparent" },
                    { filled: false, fill: "transparent", ink: Palette.inkSoft, border: Palette.hairlineStrong }]
        }
        function test_indexChip(data) {
            var chip = createTemporaryObject(chipComponent, root, { filled: data.filled })
            var label = chip.children[0]
            compare(label.text, "A \u00B7 01")
            compare(label.font.family, KitFonts.mono)
            compare(label.font.pixelSize, 11)
            verify(label.font.bold)
            compare(label.font.letterSpacing, 0.5)
            compare(chip.implicitWidth, label.implicitWidth + 12)
            compare(chip.implicitHeight, label.implicitHeight + 6)
            compare(chip.radius, 2)
            sameColor(chip.color, data.fill, "fill")
            sameColor(label.color, data.ink, "ink")
            sameColor(chip.border.color, data.border, "outline")
            if (data.filled) {
                // Sampled at the chip's left middle, inside the fill but before the text.
                sameColor(pixel(chip, 3, chip.height / 2), Palette.chipBackground, "filled pixel")
            }
        }

        function test_moduleHeader() {
            var header = createTemporaryObject(headerComponent, root)
            compare(header.spacing, 8)
            var title = child(header, "title")
            compare(title.font.pixelSize, 13)
            spacing(title.font, 1.56)
            compare(title.font.capitalization, Font.AllUppercase)
            sameColor(title.color, Palette.ink, "title")
            var chip = header.children[0]
            verify(chip.filled)
            compare(chip.letter, "E")
        }

        function test_readout_data() { return [{ accent: true, color: Palette.signal }, { accent: false, color: Palette.ink }] }
        function test_readout(data) {
            var readout = createTemporaryObject(readoutComponent, root, { accent: data.accent, labelSize: 12, valueSize: 14 })
            var label = child(readout, "label")
            var value = child(readout, "value")
            sameColor(label.color, Palette.inkSoft, "label")
            compare(label.font.pixelSize, 12)
            sameColor(value.color, data.color, "value")
            compare(value.font.family, KitFonts.mono)
            compare(value.font.pixelSize, 14)
            compare(value.font.weight, Font.DemiBold)
            verify(waitForRendering(readout, 60000), "readout was never drawn")
            // First-baseline alignment, and the value against the right edge.
            fuzzyCompare(label.y + label.baselineOffset, value.y + value.baselineOffset, 0.5)
            fuzzyCompare(value.x + value.width, readout.width, 0.5)
        }

        function test_divider() {
            var holder = createTemporaryObject(dividerComponent, root)
            compare(holder.h.height, 1)
            compare(holder.h.width, 200)
            compare(holder.v.width, 1)
            compare(holder.v.height, 100)
            sameColor(holder.h.color, Palette.hairline, "colour")
        }

        function test_led_data() {
            return [{ tag: "on", on: true, color: "#ff0000", light: 0.0 },
                    { tag: "off light", on: false, color: "#ff0000", light: 1.0 },
                    { tag: "off dark", on: false, color: "#00ff00", light: 1.0, dark: true }]
        }
        function test_led(data) {
            if (data.dark) Palette.appearanceOverride = Palette.Dark
            var led = createTemporaryObject(ledComponent, root, { on: data.on, color: data.color })
            if (data.on) {
                sameColor(led.fill, data.color, "lit")
            } else {
                // The faint ink at 0.3: alpha 0.12 in light, 0.114 in dark, whatever the colour.
                fuzzyCompare(led.fill.a, data.dark ? 0.114 : 0.12, 0.003)
                sameColor(Qt.rgba(led.fill.r, led.fill.g, led.fill.b, 1),
                          Qt.rgba(Palette.inkFaint.r, Palette.inkFaint.g, Palette.inkFaint.b, 1), "hue")
            }
            compare(led.width, 10)
            // A round dot: filled at its centre, nothing in its corners.
            const dot = findChild(led, "dot")
            compare(dot.width, 10)
            waitForRendering(led)
            const image = grabImage(led)
            if (data.on) {
                sameColor(image.pixel(5, 5), data.color, "centre")
                // The red stops short of the corners (the window shows there).
                verify(image.pixel(0, 0).g > 0.9 && image.pixel(9, 9).g > 0.9, "a square, not a dot")
            }
        }

        // Block i of 16 at f = 0.5 with the limit at 0.75: 0-7 lit, 11 and 12 marked.
        function test_blockBarPixels() {
            var bar = createTemporaryObject(barComponent, root, { fraction: 0.5, limitFraction: 0.75 })
            verify(waitForRendering(bar, 60000), "bar was never drawn")
            var image = grabImage(bar)
            for (var i = 0; i < 16; ++i) {
                var x = i * 13 + 5, y = 4
                var expected = (i === 11 || i === 12) ? Palette.signal : i < 8 ? Palette.chipBackground : Palette.sunken
                sameColor(image.pixel(x, y), expected, "block " + i)
            }
            // Empty blocks have a 1-point outline, lit and marked ones none.
            var blocks = []
            for (var j = 0; j < bar.children.length; ++j) if (bar.children[j].border !== undefined) blocks.push(bar.children[j])
            compare(blocks.length, 16)
            compare(blocks[3].border.width, 0)
            compare(blocks[11].border.width, 0)
            compare(blocks[9].border.width, 1)
            compare(blocks[0].width, 10)
        }

        function test_blockBarZeroBlocks() {
            var bar = createTemporaryObject(barComponent, root, { blocks: 0, fraction: 0.5 })
            var rects = 0
            for (var j = 0; j < bar.children.length; ++j) if (bar.children[j].border !== undefined) rects++
            compare(rects, 0)
        }

        function test_actionButton() {
            var button = createTemporaryObject(buttonComponent, root, { tint: Palette.signal })
            var title = child(button, "title")
            var icon = child(button, "icon")
            verify(!icon.visible)
            compare(title.font.pixelSize, 13)
            verify(title.font.bold)
            compare(title.font.letterSpacing, 1)
            compare(title.font.capitalization, Font.AllUppercase)
            sameColor(title.color, Palette.chipInk, "default text colour")
            compare(button.implicitHeight, title.implicitHeight + 20)
            verify(waitForRendering(button, 60000), "button was never drawn")
            sameColor(pixel(button, 2, 2), Palette.signal, "tint")
            button.textColor = "#ffffff"
            button.icon = "record.circle"
            verify(icon.visible)
            sameColor(icon.color, "#ffffff", "icon colour")
            spy.clear(); spy.target = button; spy.signalName = "clicked"
            mouseClick(button, 5, 5)
            compare(spy.count, 1)
        }

        function test_toggle() {
            var toggle = createTemporaryObject(toggleComponent, root, { checked: false })
            var sw = child(toggle, "switch")
            var knob = child(toggle, "knob")
            var track = child(toggle, "track")
            compare(sw.width, 38); compare(sw.height, 20)
            compare(knob.width, 16); compare(knob.height, 14); compare(knob.radius, 1.5)
            compare(track.radius, 2)
            compare(knob.x, 2)
            sameColor(track.color, Palette.sunken, "off track")
            sameColor(track.border.color, Palette.hairlineStrong, "off outline")
            // A click asks for the new value; the caller owns it.
            spy.clear(); spy.target = toggle; spy.signalName = "toggled"
            mouseClick(sw)
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], true)
            compare(toggle.checked, false)
            // A change from elsewhere animates too: not there at once, there after 0.12 s.
            toggle.checked = true
            verify(knob.x < 20)
            tryCompare(knob, "x", 20, 60000)
            tryVerify(function() { return Qt.colorEqual(track.color, Palette.signal) }, 60000)
            sameColor(track.border.color, Palette.signal, "on outline")
            // Clicking the label does nothing.
            spy.clear()
            mouseClick(child(toggle, "label"))
            compare(spy.count, 0)
        }

        function test_segmented() {
            var options = [{ value: "a", label: "Básico" }, { value: "b", label: "Avanzado" }, { value: "c", label: "Experto" }]
            var picker = createTemporaryObject(segmentedComponent, root, { options: options, selection: "b", fontSize: 13 })
            verify(waitForRendering(picker, 60000), "picker was never drawn")
            var seg0 = child(picker, "segment0"), seg1 = child(picker, "segment1"), seg2 = child(picker, "segment2")
            fuzzyCompare(seg0.width * 3 + 2, 301, 1e-9); compare(seg1.x, seg0.width + 1)
            verify(!seg0.selected); verify(seg1.selected)
            var label1 = child(seg1, "label")
            sameColor(label1.color, Palette.chipInk, "selected text")
            sameColor(child(seg0, "label").color, Palette.inkSoft, "other text")
            spacing(label1.font, 0.08 * 13)
            compare(label1.font.capitalization, Font.AllUppercase)
            compare(picker.implicitHeight, label1.implicitHeight + 12)
            sameColor(pixel(picker, 105, 3), Palette.chipBackground, "selected cell")
            verify(child(seg0, "separator").visible)
            verify(!child(seg2, "separator").visible)
            spy.clear(); spy.target = picker; spy.signalName = "activated"
            mouseClick(seg2)
            mouseClick(seg1)  // the selected one writes its value again
            compare(spy.count, 2)
            compare(spy.signalArguments[0][0], "c")
            compare(spy.signalArguments[1][0], "b")
            picker.selection = "zzz"
            verify(!seg0.selected && !seg1.selected && !seg2.selected)
            // One option: no separator.
            picker.options = [{ value: 1, label: "Uno" }]
            verify(!child(child(picker, "segment0"), "separator").visible)
        }

        function test_menuLabel() {
            var menu = createTemporaryObject(menuComponent, root, { text: "A device name far too long for two hundred points", fontSize: 12, cornerRadius: 8 })
            verify(waitForRendering(menu, 60000), "menu was never drawn")
            var text = child(menu, "text")
            var chevron = child(menu, "chevron")
            verify(text.truncated)
            compare(text.elide, Text.ElideRight)
            compare(text.font.family, KitFonts.mono)
            compare(text.font.weight, Font.Medium)
            compare(chevron.pointSize, 9)
            compare(chevron.name, "chevron.down")
            sameColor(chevron.color, Palette.inkFaint, "chevron")
            compare(menu.radius, 8)
            sameColor(menu.color, Palette.surface, "surface")
            compare(text.mapToItem(menu, 0, 0).x, 11)
            fuzzyCompare(chevron.mapToItem(menu, chevron.width, 0).x, 200 - 11, 0.5)
            menu.text = "Short"
            verify(!text.truncated)
        }

        // However narrow the column, the title stays whole (shrunk, wrapped
        // beside the chip, or on a line of its own) and the trailing
        // element stays at the edge, clear of it.
        function test_moduleHeaderFitsNarrowColumns_data() {
            return [{ width: 400 }, { width: 256 }, { width: 236 }, { width: 193 }, { width: 162 }, { width: 138 }]
        }
        function test_moduleHeaderFitsNarrowColumns(data) {
            var header = createTemporaryObject(narrowHeaderComponent, root, { width: data.width })
            waitForRendering(header)
            var title = child(header, "title")
            var mute = child(header, "mute")
            verify(!title.truncated, "the title is cut at " + data.width)
            fuzzyCompare(mute.mapToItem(header, mute.width, 0).x, data.width, 0.5)
            var right = title.mapToItem(header, title.contentWidth, 0).x
            verify(right <= data.width + 0.5, "the title runs past the edge")
            if (!header.titleOnOwnLine)
                verify(right <= mute.mapToItem(header, 0, 0).x - 4, "the title reaches the trailing element")
            else
                verify(title.mapToItem(header, 0, 0).y >= mute.mapToItem(header, 0, mute.height).y)
            compare(header.height, header.implicitHeight)
            if (data.width >= 400) compare(title.lineCount, 1)
        }

        // A long list opens under its label and scrolls in place, in the
        // palette's colours and the kit's type; without room below it opens
        // upwards; it never leaves the window.
        function test_longMenuScrollsInPlace() {
            var host = createTemporaryObject(longMenuComponent, root, { faceY: 300 })
            host.menu.openUnder(host.face)
            tryVerify(() => host.menu.opened)
            var faceBottom = host.face.mapToItem(null, 0, host.face.height).y
            var menuTop = host.menu.contentItem.mapToItem(null, 0, 0).y - host.menu.topPadding
            verify(Math.abs(menuTop - faceBottom) <= 0.5, "under the label: " + menuTop + " vs " + faceBottom)
            verify(menuTop + host.menu.height <= root.height, "inside the window")
            verify(host.menu.height < host.menu.implicitHeight)
            var list = host.menu.contentItem
            compare(list.objectName, "menuList")
            verify(list.interactive)
            verify(list.contentHeight > list.height)
            compare(host.menu.width, 200)
            sameColor(host.menu.background.color, Palette.surface, "menu")
            sameColor(host.menu.background.border.color, Palette.hairlineStrong, "menu outline")
            var label = child(host.menu.itemAt(0), "label")
            compare(label.font.family, KitFonts.system)
            compare(label.font.pixelSize, 13)
            sameColor(label.color, Palette.ink, "item")
            host.menu.close()
            tryVerify(() => !host.menu.visible)

            var low = createTemporaryObject(longMenuComponent, root, { faceY: 540 })
            low.menu.openUnder(low.face)
            tryVerify(() => low.menu.opened)
            var faceTop = low.face.mapToItem(null, 0, 0).y
            var lowTop = low.menu.contentItem.mapToItem(null, 0, 0).y - low.menu.topPadding
            verify(lowTop >= 0, "inside the window")
            verify(Math.abs(lowTop + low.menu.height - faceTop) <= 0.5, "above the label")
            low.menu.close()
        }

        // Outside text is never read as markup.
        function test_plainText() {
            var menu = createTemporaryObject(menuComponent, root, { text: "<b>x</b>" })
            var text = child(menu, "text")
            compare(text.textFormat, Text.PlainText)
            var plain = createTemporaryObject(menuComponent, root, { text: "x" })
            verify(text.implicitWidth > 4 * child(plain, "text").implicitWidth)
        }
    }
}
