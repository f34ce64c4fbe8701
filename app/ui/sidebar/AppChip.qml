// One playing application in the mix strip: its icon (when the desktop's
// theme has one), its name (faint while the application is muted), its level
// and its volume slider.
import Pelorin.Kit
import Pelorin.Sidebar
import QtQuick
import QtQuick.Layouts

Rectangle {
    id: chip
    property string name
    property string icon
    property string bundleID
    property double clientID: 0
    property bool muted: false
    property real level: 0
    property QtObject mixModel

    color: Palette.surface
    border.width: UiScale.line
    border.color: Palette.hairline
    implicitWidth: row.implicitWidth + 14
    implicitHeight: row.implicitHeight + 6

    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 5

        Rectangle {
            objectName: "appIcon"
            visible: chip.icon !== "" && iconImage.status === Image.Ready
            color: "transparent"
            radius: 2
            clip: true
            Layout.preferredWidth: 13
            Layout.preferredHeight: 13
            Layout.alignment: Qt.AlignVCenter
            Image {
                id: iconImage
                anchors.fill: parent
                source: chip.icon !== "" ? "image://appicon/" + encodeURIComponent(chip.icon) : ""
                sourceSize: Qt.size(26, 26)
                fillMode: Image.Stretch
                smooth: true
            }
        }
        Text {
            objectName: "appName"
            text: chip.name
            textFormat: Text.PlainText
            maximumLineCount: 1
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: chip.muted ? Palette.inkFaint : Palette.ink
            Layout.alignment: Qt.AlignVCenter
        }
        Item {
            objectName: "appMeter"
            Layout.preferredWidth: 30
            Layout.preferredHeight: 4
            Layout.alignment: Qt.AlignVCenter
            Rectangle { anchors.fill: parent; color: Palette.sunken }
            // Not limited above: a level over 1 draws past the track's end.
            Rectangle {
                objectName: "appLevel"
                width: Math.max(0, 30 * chip.level)
                height: parent.height
                color: Palette.chipBackground
            }
        }
        AppVolumeSlider {
            bundleID: chip.bundleID
            clientID: chip.clientID
            mixModel: chip.mixModel
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
