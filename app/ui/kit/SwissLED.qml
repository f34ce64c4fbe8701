// An indicator dot: `color` when on, the faint ink at 0.3 opacity when off
// (whatever `color` is). Drawn as a smooth circle rather than a rounded
// rectangle: a rectangle's corners and middle are placed on device pixels
// apart, and a dot of a few points drawn zoomed could come apart in two.
import Pelorin.Kit
import QtQuick
import QtQuick.Shapes

Item {
    id: led
    property color color: Palette.led
    property bool on: false
    property real size: 6
    readonly property color fill: on ? color
        : Qt.rgba(Palette.inkFaint.r, Palette.inkFaint.g, Palette.inkFaint.b, Palette.inkFaint.a * 0.3)

    implicitWidth: size
    implicitHeight: size

    Shape {
        objectName: "dot"
        width: led.size
        height: led.size
        anchors.centerIn: parent
        antialiasing: true
        ShapePath {
            fillColor: led.fill
            strokeColor: "transparent"
            strokeWidth: 0
            PathAngleArc {
                centerX: led.size / 2
                centerY: led.size / 2
                radiusX: led.size / 2
                radiusY: led.size / 2
                startAngle: 0
                sweepAngle: 360
            }
        }
    }
}
