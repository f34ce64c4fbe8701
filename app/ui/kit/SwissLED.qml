// An indicator dot: `color` when on, the faint ink at 0.3 opacity when off
// (whatever `color` is).
import Pelorin.Kit
import QtQuick

Item {
    id: led
    property color color: Palette.led
    property bool on: false
    property real size: 6
    readonly property color fill: on ? color
        : Qt.rgba(Palette.inkFaint.r, Palette.inkFaint.g, Palette.inkFaint.b, Palette.inkFaint.a * 0.3)

    implicitWidth: size
    implicitHeight: size

    Rectangle {
        width: led.size
        height: led.size
        anchors.centerIn: parent
        radius: led.size / 2
        color: led.fill
    }
}
