// The head line of a panel module: a filled index chip, the title in caps and
// whatever `trailing` builds, against the right edge. In a narrow column the
// title first shrinks, down to 75 % of its size, then wraps between words at
// its full size; when even a single word leaves no room it takes a line of
// its own under the chip, so it stays readable and the trailing control in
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
    // On the chip's line while the title fits there shrunk, or wrapped
    // between words; on a line of its own otherwise.
    readonly property bool titleOnOwnLine: titleText.shrunkWidth > inlineRoom && titleText.widestWordAtFullSize > inlineRoom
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
        font: titleText.font
        text: header.title.toUpperCase()
    }
    CapsLabel {
        id: titleText
        objectName: "title"
        text: header.title
        size: 13
        minimumScale: 0.75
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
