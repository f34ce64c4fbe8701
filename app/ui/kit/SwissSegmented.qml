// A single-choice picker of joined segments. `options` is a list of
// {value, label}; the selection belongs to the caller: a click on a segment
// emits activated(value), also for the segment already selected. The
// segments share the width equally while every label fits its share (shrunk
// to 75 % at most); where one does not, each segment first gets what its
// label needs, with narrower insets, and the rest is shared.
import Pelorin.Kit
import QtQuick

Item {
    id: picker
    property var options: []
    property var selection
    property real fontSize: 13
    signal activated(var value)

    readonly property int count: options ? options.length : 0
    readonly property real segmentWidth: count > 0 ? (width - (count - 1)) / count : 0
    property real widestSegment: 0
    // The labels' widths at 75 %, one per option.
    property var shrunkLabels: []
    readonly property bool equalShares: {
        for (var i = 0; i < shrunkLabels.length; ++i)
            if (shrunkLabels[i] + 24 > segmentWidth) return false
        return true
    }
    readonly property real narrowInset: 4
    // Each segment's width and left edge.
    readonly property var segmentWidths: {
        var widths = []
        if (equalShares || shrunkLabels.length !== count) {
            for (var i = 0; i < count; ++i) widths.push(segmentWidth)
            return widths
        }
        var needed = 0
        for (var j = 0; j < count; ++j) needed += shrunkLabels[j] + 2 * narrowInset
        const rest = Math.max(0, width - (count - 1) - needed) / count
        for (var k = 0; k < count; ++k) widths.push(shrunkLabels[k] + 2 * narrowInset + rest)
        return widths
    }
    function segmentX(index) {
        var x = 0
        for (var i = 0; i < index; ++i) x += segmentWidths[i] + 1
        return x
    }

    implicitHeight: measure.implicitHeight + 12
    implicitWidth: count > 0 ? count * widestSegment + (count - 1) : 0

    // Measures the ideal widths so the control can ask for all segments at full size.
    Repeater {
        id: measurer
        model: picker.options
        FitText {
            visible: false
            text: modelData.label
            font.pixelSize: picker.fontSize
            font.bold: true
            font.letterSpacing: 0.08 * picker.fontSize
            font.capitalization: Font.AllUppercase
            onNaturalWidthChanged: picker.widestSegment = Math.max(picker.widestSegment, naturalWidth + 24)
            onShrunkWidthChanged: picker.measureLabels()
            Component.onCompleted: {
                picker.widestSegment = Math.max(picker.widestSegment, naturalWidth + 24)
                picker.measureLabels()
            }
        }
    }
    function measureLabels() {
        var widths = []
        for (var i = 0; i < measurer.count; ++i) {
            const item = measurer.itemAt(i)
            if (!item) return
            widths.push(item.shrunkWidth)
        }
        shrunkLabels = widths
    }
    Text {
        id: measure
        visible: false
        text: "X"
        font.pixelSize: picker.fontSize
        font.bold: true
    }

    Repeater {
        model: picker.options
        Item {
            id: segment
            objectName: "segment" + index
            readonly property bool selected: picker.selection === modelData.value
            readonly property real inset: picker.equalShares ? 12 : picker.narrowInset
            x: picker.segmentX(index)
            width: picker.segmentWidths[index] !== undefined ? picker.segmentWidths[index] : 0
            height: picker.height

            Rectangle {
                anchors.fill: parent
                color: segment.selected ? Palette.chipBackground : "transparent"
            }
            Text {
                objectName: "label"
                anchors.fill: parent
                anchors.leftMargin: segment.inset
                anchors.rightMargin: segment.inset
                anchors.topMargin: 6
                anchors.bottomMargin: 6
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: modelData.label
                textFormat: Text.PlainText
                font.pixelSize: picker.fontSize
                font.bold: true
                font.letterSpacing: 0.08 * picker.fontSize
                font.capitalization: Font.AllUppercase
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: Math.ceil(0.75 * picker.fontSize)
                elide: Text.ElideRight
                maximumLineCount: 1
                color: segment.selected ? Palette.chipInk : Palette.inkSoft
            }
            Rectangle {
                objectName: "separator"
                visible: index < picker.count - 1
                x: parent.width
                width: UiScale.line
                height: parent.height
                color: Palette.hairlineStrong
            }
            MouseArea {
                anchors.fill: parent
                onClicked: picker.activated(modelData.value)
            }
        }
    }
    Rectangle {
        objectName: "outline"
        anchors.fill: parent
        color: "transparent"
        border.width: UiScale.line
        border.color: Palette.hairlineStrong
    }
}
