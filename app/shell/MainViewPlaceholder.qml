// Stands in for the main view until it joins the program: the same inputs
// and the detach button, nothing else.
import QtQuick

Rectangle {
    id: root
    property QtObject audioEngine
    property bool isFloatingWindow: false
    property string eqMode: "advanced"
    property real uiScale: 1.0
    property real sidebarWidth: 280
    signal detachToggle()

    implicitWidth: 860
    implicitHeight: 660
    color: "#f4f1ea"

    Text {
        anchors.centerIn: parent
        text: "Pelorin"
        textFormat: Text.PlainText
        font.pixelSize: 28
        color: "#1a1a1a"
    }
    Rectangle {
        objectName: "detachButton"
        anchors { right: parent.right; top: parent.top; margins: 12 }
        width: 32; height: 24; radius: 4
        color: "#1a1a1a"
        Text {
            anchors.centerIn: parent
            text: root.isFloatingWindow ? "\u2199" : "\u2197"
            color: "white"
        }
        MouseArea { anchors.fill: parent; onClicked: root.detachToggle() }
    }
}
