// A single-choice picker of joined segments. `options` is a list of
// {value, label}; the selection belongs to the caller: a click on a segment
// emits activated(value), also for the segment already selected.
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

    implicitHeight: measure.implicitHeight + 12
    implicitWidth: count > 0 ? count * widestSegment + (count - 1) : 0

    // Measures the ideal widths so the control can ask for all segments at full size.
    Repeater {
        id: measurer
        model: picker.options
        Text {
            visible: false
            text: modelData.label
            font.pixelSize: picker.fontSize
            font.bold: true
            font.letterSpacing: 0.08 * picker.fontSize
            font.capitalization: Font.AllUppercase
            onImplicitWidthChanged: picker.widestSegment = Math.max(picker.widestSegment, implicitWidth + 24)
            Component.onCompleted: picker.widestSegment = Math.max(picker.widestSegment, implicitWidth + 24)
        }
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
            x: index * (picker.segmentWidth + 1)
            width: picker.segmentWidth
            height: picker.height

            Rectangle {
                anchors.fill: parent
                color: segment.selected ? Palette.chipBackground : "transparent"
            }
            Text {
                objectName: "label"
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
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
                width: 1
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
        border.width: 1
        border.color: Palette.hairlineStrong
    }
}
