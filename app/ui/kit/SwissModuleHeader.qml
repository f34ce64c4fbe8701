// The head line of a panel module: a filled index chip, the title in caps and
// whatever `trailing` builds, against the right edge. In a narrow column the
// title first shrinks, down to 75 % of its size, together with every other
// title of its column (ColumnTitles), so the column keeps one title size;
// a title that does not fit even then wraps between words at the column's
// size, and when even a single word leaves no room it takes a line of its
// own under the chip, so it stays readable and the trailing control in
// reach.
import Pelorin.Kit
import QtQuick

Item {
    id: header
    property string letter
    property string number
    property string title
    property Component trailing

    readonly property real spacing: 8
    // The title in capitals at full size (the text's implicit width is
    // measured before they are raised).
    readonly property real titleWidth: Math.ceil(titleMetrics.advanceWidth) + 1
    readonly property real trailingWidth: trailingSlot.item ? trailingSlot.item.implicitWidth : 0
    readonly property real trailingHeight: trailingSlot.item ? trailingSlot.item.implicitHeight : 0
    // The room between the chip and the trailing element: the gaps around
    // the title and a flexible space at least 4 wide.
    readonly property real inlineRoom: width - chip.width - 3 * spacing - 4 - trailingWidth
    // The largest whole size, down to 75 % of 13, at which the title fits
    // on the chip's line; a title that needs less wraps instead and asks
    // nothing of its column. Before the header has its width it asks
    // nothing either.
    readonly property int fullSize: 13
    readonly property int smallestSize: Math.ceil(fullSize * 0.75)
    readonly property int fitSize: {
        if (width <= 0 || titleWidth <= 0) return fullSize
        const fitting = Math.floor(fullSize * inlineRoom / titleWidth)
        return fitting >= fullSize ? fullSize : fitting >= smallestSize ? fitting : fullSize
    }
    ColumnTitles.fit: fitSize
    readonly property int titleSize: ColumnTitles.size > 0 ? ColumnTitles.size : fitSize
    // On the chip's line, wrapped between words if need be, unless a single
    // word is wider than the room there.
    readonly property bool titleOnOwnLine: titleText.widestWordAtFullSize > inlineRoom
    readonly property real lineHeight: Math.max(chip.implicitHeight, trailingHeight,
                                                titleOnOwnLine ? 0 : titleText.implicitHeight)

    implicitWidth: chip.implicitWidth + 3 * spacing + 4 + titleWidth + trailingWidth
    implicitHeight: titleOnOwnLine ? lineHeight + 4 + titleText.implicitHeight : lineHeight

    SwissIndexChip {
        id: chip
        letter: header.letter
        number: header.number
        filled: true
        y: (header.lineHeight - height) / 2
    }
    TextMetrics {
        id: titleMetrics
        font.family: titleText.font.family
        font.bold: true
        font.pixelSize: header.fullSize
        font.letterSpacing: 0.12 * header.fullSize
        text: header.title.toUpperCase()
    }
    CapsLabel {
        id: titleText
        objectName: "title"
        text: header.title
        size: header.titleSize
        minimumScale: 1
        color: Palette.ink
        elide: Text.ElideRight
        x: header.titleOnOwnLine ? 0 : chip.width + header.spacing
        y: header.titleOnOwnLine ? header.lineHeight + 4 : (header.lineHeight - height) / 2
        width: header.titleOnOwnLine ? header.width : Math.max(0, Math.min(header.titleWidth, header.inlineRoom))
        wraps: true
    }
    Loader {
        id: trailingSlot
        objectName: "trailing"
        sourceComponent: header.trailing
        x: header.width - header.trailingWidth
        y: (header.lineHeight - header.trailingHeight) / 2
    }
}
