// The chain module's word on an effect that could not be loaded: the
// effect's name over "No se pudo cargar", framed in the danger colour. A
// click dismisses it.
import Pelorin.Kit
import QtQuick

Rectangle {
    id: failure
    property string unitName
    signal dismissed()

    objectName: "loadFailure"
    implicitHeight: texts.implicitHeight + 12
    color: "transparent"
    border.width: UiScale.line
    border.color: Palette.danger

    Column {
        id: texts
        x: 8
        y: 6
        width: failure.width - 16
        spacing: 1
        Text {
            objectName: "failedName"
            width: parent.width
            text: failure.unitName
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: Palette.ink
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            // The effect's own name, of any length.
            property bool freeText: true
        }
        CapsLabel {
            objectName: "failedMessage"
            width: parent.width
            text: "No se pudo cargar"
            size: 10
            color: Palette.danger
            elide: Text.ElideRight
        }
    }
    MouseArea { anchors.fill: parent; onClicked: failure.dismissed() }
}
