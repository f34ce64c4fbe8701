// A text that fits the width a layout gives it: it asks for its full width,
// shrinks down to `minimumScale` of its size when that is not there, then
// (with `wraps`) goes onto further lines between words at its full size
// (shrinking again only where a single word is wider than the line), and
// only then is cut with an ellipsis. In a row layout it gives way before the controls beside
// it, whose minimum widths it leaves alone. `freeText` marks a text that is
// the user's or the machine's (a name of any length), which may be cut; the
// interface's own texts must fit.
import Pelorin.Kit
import QtQuick
import QtQuick.Layouts

Text {
    id: label
    property real minimumScale: 0.75
    property bool wraps: false
    property bool freeText: false

    readonly property string shown: font.capitalization === Font.AllUppercase ? text.toUpperCase() : text
    // The text on one line at full size and at its smallest, capitals as
    // drawn (the implicit width is measured before they are raised). The
    // letter spacing does not shrink with the size.
    readonly property real naturalWidth: Math.ceil(metrics.advanceWidth) + 1
    readonly property real shrunkWidth: minimumScale < 1 ? Math.ceil(smallMetrics.advanceWidth) + 1 : naturalWidth
    // The widest word at the smallest and at full size, which wrapping
    // cannot split.
    readonly property real widestWord: widest(smallWords, smallWords.font)
    readonly property real widestWordAtFullSize: widest(words, words.font)
    // The advances hold the letter spacing already. The font is passed so
    // that the measure follows a change of size (the metrics' methods
    // notify nothing).
    function widest(fontMetrics, font) {
        var most = 0
        const all = shown.split(/\s+/)
        for (var i = 0; i < all.length; ++i)
            most = Math.max(most, fontMetrics.advanceWidth(all[i]))
        return Math.ceil(most) + 1
    }

    textFormat: Text.PlainText
    // One line as long as the shrunk text fits; more lines only then.
    wrapMode: wraps && width > 0 && shrunkWidth > width + 0.5 ? Text.WordWrap : Text.NoWrap
    fontSizeMode: minimumScale >= 1 || (wrapMode === Text.WordWrap && widestWordAtFullSize <= width + 0.5)
                  ? Text.FixedSize : Text.HorizontalFit
    minimumPixelSize: Math.ceil(font.pixelSize * minimumScale)
    elide: Text.ElideRight

    Layout.fillWidth: true
    Layout.preferredWidth: naturalWidth
    Layout.maximumWidth: naturalWidth
    // Wrapped lines keep the full size: the widest word must fit whole.
    Layout.minimumWidth: wraps ? Math.min(widestWordAtFullSize, shrunkWidth) : shrunkWidth

    TextMetrics {
        id: metrics
        font: label.font
        text: label.shown
    }
    TextMetrics {
        id: smallMetrics
        font.family: label.font.family
        font.weight: label.font.weight
        font.letterSpacing: label.font.letterSpacing
        font.pixelSize: label.minimumPixelSize
        text: label.shown
    }
    FontMetrics {
        id: words
        font: label.font
    }
    FontMetrics {
        id: smallWords
        font.family: label.font.family
        font.weight: label.font.weight
        font.letterSpacing: label.font.letterSpacing
        font.pixelSize: label.minimumPixelSize
    }
}
