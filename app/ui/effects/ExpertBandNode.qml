// One band's node on the expert graph: a circle at the band's frequency and
// gain (plus the global gain), larger with a tooltip while active. Dragging
// it (after 1 point of movement) moves the band, a double tap resets its
// gain, the secondary button asks for its menu.
import Pelorin.Kit
import Pelorin.Effects
import QtQuick

Item {
    id: node
    property Item graph
    property QtObject controller
    property int bandIndex: 0
    property real frequency: 1000
    property real gain: 0
    property real globalGain: 0
    property color bandColor: Palette.signal
    property bool active: false
    signal hoverChanged(bool inside)
    signal dragChanged(bool dragging)
    signal menuRequested()

    readonly property real diameter: active ? 12 : 9
    // Repeated dependencies keep the position in step with the axes and size.
    x: controller.nodeX(frequency, graph.width) - width / 2
    y: graph.height, globalGain, controller.nodeY(gain, graph.height) - height / 2
    width: 12
    height: 12
    z: active ? 2 : 1

    Rectangle {
        id: tooltip
        objectName: "tooltip"
        visible: node.active
        readonly property point offset: node.controller.tooltipOffset(node.x + node.width / 2, node.gain, node.graph.width)
        x: node.width / 2 + offset.x - width / 2
        y: node.height / 2 + offset.y - height / 2
        width: tipColumn.implicitWidth + 10
        height: tipColumn.implicitHeight + 6
        color: Palette.surface
        border.width: 1
        border.color: Palette.hairlineStrong
        Column {
            id: tipColumn
            anchors.centerIn: parent
            spacing: 1
            Text {
                objectName: "tooltipFrequency"
                anchors.horizontalCenter: parent.horizontalCenter
                text: node.controller.frequencyText(node.frequency)
                textFormat: Text.PlainText
                font.family: KitFonts.mono
                font.pixelSize: 12
                font.bold: true
                color: node.bandColor
            }
            Text {
                objectName: "tooltipGain"
                anchors.horizontalCenter: parent.horizontalCenter
                text: Format.number("%+.1f dB", node.gain)
                textFormat: Text.PlainText
                font.family: KitFonts.mono
                font.pixelSize: 11
                font.weight: Font.Medium
                color: node.bandColor
            }
        }
    }
    Rectangle {
        objectName: "circle"
        anchors.centerIn: parent
        width: node.diameter
        height: node.diameter
        radius: node.diameter / 2
        color: node.bandColor
        border.width: 1.5
        border.color: Palette.chipInk
    }
    MouseArea {
        id: area
        objectName: "nodeArea"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        preventStealing: true
        property point pressAt
        property bool dragging: false
        onEntered: node.hoverChanged(true)
        onExited: node.hoverChanged(false)
        onPressed: (mouse) => {
            pressAt = mapToItem(node.graph, mouse.x, mouse.y)
            dragging = false
        }
        onPositionChanged: (mouse) => {
            if (!pressed || !(pressedButtons & Qt.LeftButton)) return
            const p = mapToItem(node.graph, mouse.x, mouse.y)
            if (!dragging && Math.hypot(p.x - pressAt.x, p.y - pressAt.y) < 1) return
            dragging = true
            node.dragChanged(true)
            node.controller.dragBand(node.bandIndex, p.x, p.y, node.graph.width, node.graph.height)
        }
        onReleased: (mouse) => {
            if (dragging) node.dragChanged(false)
            dragging = false
            if (mouse.button === Qt.RightButton) node.menuRequested()
        }
        onCanceled: { if (dragging) node.dragChanged(false); dragging = false }
        onDoubleClicked: (mouse) => { if (mouse.button === Qt.LeftButton) node.controller.resetGain(node.bandIndex) }
    }
}
