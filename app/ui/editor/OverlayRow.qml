// One image overlay in the sidebar: its picture, file name and delete
// button, and its opacity slider; a tap selects it.
import Pelorin.Kit
import QtQuick
import QtQuick.Layouts
import Pelorin.Editor

Rectangle {
    id: row
    property var overlay
    property EditorViewModel editor
    property bool selected: false
    signal tapped()
    signal deleteRequested()
    signal opacityMoved(real value)

    color: Palette.surface
    border.width: 1
    border.color: selected ? Palette.signal : Palette.hairline
    implicitHeight: content.implicitHeight + 16

    MouseArea {
        anchors.fill: parent
        onClicked: row.tapped()
    }
    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 8
        spacing: 6
        RowLayout {
            spacing: 6
            Layout.fillWidth: true
            Rectangle {
                implicitWidth: 24
                implicitHeight: 18
                color: "transparent"
                border.width: 1
                border.color: Palette.hairline
                PictureItem {
                    anchors.fill: parent
                    fillMode: PictureItem.Fit
                    editor: row.editor
                    overlayId: row.overlay.id
                }
            }
            Text {
                objectName: "fileName"
                text: row.overlay ? row.overlay.name : ""
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.weight: Font.Medium
                color: Palette.inkSoft
                elide: Text.ElideMiddle
                maximumLineCount: 1
                Layout.fillWidth: true
            }
            SymbolIcon {
                objectName: "deleteOverlay"
                name: "trash"
                pointSize: 12
                color: Palette.signal
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -4
                    onClicked: row.deleteRequested()
                }
            }
        }
        RowLayout {
            spacing: 6
            Layout.fillWidth: true
            CapsLabel {
                text: "Opacidad"
                size: 11
                color: Palette.inkFaint
                // Never narrower than the caption itself.
                Layout.preferredWidth: Math.max(48, implicitWidth)
            }
            EditorSlider {
                objectName: "opacitySlider"
                from: 0
                to: 1
                value: row.overlay ? row.overlay.opacity : 1
                Layout.fillWidth: true
                onMoved: v => row.opacityMoved(v)
            }
        }
    }
}
