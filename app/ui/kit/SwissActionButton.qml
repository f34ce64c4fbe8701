// A full-width command button: optional symbol and the title in caps on a
// square fill of `tint`; the whole rectangle takes the click. A title wider
// than the button shrinks, then wraps, keeping 8 points from the edges.
import Pelorin.Kit
import QtQuick

Rectangle {
    id: button
    property string title
    property string icon
    property color tint: Palette.chipBackground
    // Undefined means the kit's default, chip ink.
    property var textColor: undefined
    readonly property color effectiveTextColor: textColor === undefined || textColor === null ? Palette.chipInk : textColor
    signal clicked()

    color: tint
    implicitWidth: (iconItem.visible ? iconItem.implicitWidth + 8 : 0) + titleText.naturalWidth
    implicitHeight: content.implicitHeight + 20

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 8
        SymbolIcon {
            id: iconItem
            objectName: "icon"
            visible: button.icon.length > 0
            name: button.icon
            pointSize: 13
            weight: Font.Bold
            color: button.effectiveTextColor
            anchors.verticalCenter: parent.verticalCenter
        }
        FitText {
            id: titleText
            objectName: "title"
            width: Math.min(naturalWidth, Math.max(0, button.width - 16 - (iconItem.visible ? iconItem.width + 8 : 0)))
            wraps: true
            horizontalAlignment: Text.AlignHCenter
            text: button.title
            font.pixelSize: 13
            font.bold: true
            font.letterSpacing: 1
            font.capitalization: Font.AllUppercase
            color: button.effectiveTextColor
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: button.clicked()
    }
}
