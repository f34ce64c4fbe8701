// The floating controls of a screen recording: the red dot (dimmed while
// paused), the running time, pause/resume and stop. Dragging the background
// moves the window.
import Pelorin.Kit
import QtQuick
import QtQuick.Layouts

Rectangle {
    id: root
    // The RecordingControlsPanel: timeText, isPaused, togglePause(), stop().
    property QtObject controller
    readonly property bool paused: controller ? controller.isPaused : false

    implicitWidth: 220
    implicitHeight: 40
    color: Palette.paper
    border.width: 1
    border.color: Palette.hairlineStrong

    MouseArea {
        id: dragArea
        anchors.fill: parent
        property point grab
        onPressed: (mouse) => grab = Qt.point(mouse.x, mouse.y)
        onPositionChanged: (mouse) => {
            const window = root.Window.window
            if (!window) return
            window.x += mouse.x - grab.x
            window.y += mouse.y - grab.y
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 10

        Rectangle {
            objectName: "dot"
            implicitWidth: 9
            implicitHeight: 9
            radius: 4.5
            color: Palette.signal
            opacity: root.paused ? 0.3 : 1.0
            Layout.alignment: Qt.AlignVCenter
        }
        Text {
            objectName: "time"
            text: root.controller ? root.controller.timeText : ""
            textFormat: Text.PlainText
            font.family: KitFonts.mono
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: Palette.signal
            Layout.alignment: Qt.AlignVCenter
        }
        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 4
        }
        Rectangle {
            objectName: "pauseButton"
            implicitWidth: 26
            implicitHeight: 26
            color: "transparent"
            border.width: 1
            border.color: Palette.hairlineStrong
            Layout.alignment: Qt.AlignVCenter
            SymbolIcon {
                objectName: "symbol"
                anchors.centerIn: parent
                name: root.paused ? "play.fill" : "pause.fill"
                pointSize: 13
                color: Palette.ink
            }
            MouseArea {
                anchors.fill: parent
                onClicked: root.controller.togglePause()
            }
        }
        Rectangle {
            objectName: "stopButton"
            implicitWidth: 26
            implicitHeight: 26
            color: Palette.signal
            Layout.alignment: Qt.AlignVCenter
            SymbolIcon {
                anchors.centerIn: parent
                name: "stop.fill"
                pointSize: 13
                color: "white"
            }
            MouseArea {
                anchors.fill: parent
                onClicked: root.controller.stop()
            }
        }
    }
}
