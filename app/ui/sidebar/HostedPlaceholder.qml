// Stands where another part's view goes until that view is plugged in: a
// dashed outline naming the view it waits for.
import Pelorin.Kit
import QtQuick
import QtQuick.Layouts

Rectangle {
    property string viewName
    objectName: "placeholder"
    color: "transparent"
    border.width: UiScale.line
    border.color: Palette.hairline
    implicitHeight: 36
    Layout.fillWidth: true

    Text {
        anchors.centerIn: parent
        text: parent.viewName
        textFormat: Text.PlainText
        font.family: KitFonts.mono
        font.pixelSize: 11
        color: Palette.inkFaint
    }
}
