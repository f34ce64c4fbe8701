// A labelled switch: the label, a flexible space and a 38 x 20 switch; in a
// narrow row the label shrinks and wraps, the switch keeps its size. The
// on/off state belongs to the caller: a click on the switch only asks for the
// opposite value through toggled(on); every change of `checked`, from a click
// or from elsewhere, slides the knob and re-colours the track with a 0.12 s
// ease-out.
import Pelorin.Kit
import QtQuick
import QtQuick.Layouts

RowLayout {
    id: toggle
    property string text
    property bool checked: false
    signal toggled(bool on)

    // The platform's ease-out curve.
    readonly property var easeOut: [0, 0, 0.58, 1, 1, 1]

    FitText {
        objectName: "label"
        text: toggle.text
        color: Palette.ink
        wraps: true
        Layout.alignment: Qt.AlignVCenter
    }
    Item {
        Layout.fillWidth: true
        Layout.minimumWidth: 4
    }
    Item {
        id: switchItem
        objectName: "switch"
        implicitWidth: 38
        implicitHeight: 20
        Layout.alignment: Qt.AlignVCenter

        Rectangle {
            id: track
            objectName: "track"
            anchors.fill: parent
            radius: 2
            color: toggle.checked ? Palette.signal : Palette.sunken
            border.width: UiScale.line
            border.color: toggle.checked ? Palette.signal : Palette.hairlineStrong
            Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.BezierSpline; easing.bezierCurve: toggle.easeOut } }
            Behavior on border.color { ColorAnimation { duration: 120; easing.type: Easing.BezierSpline; easing.bezierCurve: toggle.easeOut } }
        }
        // The knob's soft shadow: black at 0.15, half a point down.
        Rectangle {
            x: knob.x
            y: knob.y + 0.5
            width: knob.width
            height: knob.height
            radius: knob.radius
            color: Qt.rgba(0, 0, 0, 0.15)
        }
        Rectangle {
            id: knob
            objectName: "knob"
            width: 16
            height: 14
            radius: 1.5
            y: 3
            x: toggle.checked ? 38 - 2 - width : 2
            color: "white"
            Behavior on x { NumberAnimation { duration: 120; easing.type: Easing.BezierSpline; easing.bezierCurve: toggle.easeOut } }
        }
        MouseArea {
            anchors.fill: parent
            enabled: toggle.enabled
            onClicked: toggle.toggled(!toggle.checked)
        }
    }
}
