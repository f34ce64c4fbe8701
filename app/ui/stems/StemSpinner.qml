// A small indeterminate progress indicator: eight ticks around a circle,
// fading from the leading one, turning while `running`.
import Pelorin.Kit
import QtQuick

Item {
    id: spinner
    property bool running: true
    property color color: Palette.inkSoft

    implicitWidth: 20
    implicitHeight: 20

    Item {
        id: wheel
        anchors.fill: parent
        Repeater {
            model: 8
            Rectangle {
                width: Math.max(1.5, spinner.width / 10)
                height: spinner.height * 0.28
                radius: width / 2
                x: (spinner.width - width) / 2
                y: 0
                color: spinner.color
                opacity: 1 - index / 9
                transform: Rotation {
                    origin.x: width / 2
                    origin.y: spinner.height / 2
                    angle: -index * 45
                }
            }
        }
        RotationAnimator on rotation {
            running: spinner.running && spinner.visible
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
        }
    }
}
