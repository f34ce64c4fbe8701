// A plain button face: `contentItem`'s row padded inside an optional fill
// and a 1-point outline; the whole rectangle takes clicks and shows `tip`
// while hovered.
import Pelorin.Kit
import QtQuick
import QtQuick.Controls.Basic

Rectangle {
    id: button
    property real horizontalPadding: 8
    property real verticalPadding: 6
    property string tip
    default property alias content: holder.data
    readonly property bool hovered: area.containsMouse
    signal clicked()

    color: "transparent"
    border.width: UiScale.line
    border.color: Palette.hairlineStrong
    implicitWidth: holder.childrenRect.width + 2 * horizontalPadding
    implicitHeight: holder.childrenRect.height + 2 * verticalPadding

    Item {
        id: holder
        x: button.horizontalPadding
        y: button.verticalPadding
        width: childrenRect.width
        height: childrenRect.height
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
    }
    ToolTip.text: tip
    ToolTip.visible: tip !== "" && area.containsMouse
    ToolTip.delay: 500
}
