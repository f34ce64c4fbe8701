// A caption and a pull-down menu of the cases of one setting; choosing an
// item reports its index.
import Pelorin.Kit
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

RowLayout {
    id: row
    property string label
    property string current
    property var items: []
    signal chosen(int index)
    spacing: 6

    CapsLabel {
        text: row.label
        size: 12
        color: Palette.inkFaint
    }
    Item { Layout.fillWidth: true }
    GlassyMenuLabel {
        id: face
        objectName: "menuFace"
        text: row.current
        cornerRadius: 8
        fontSize: 12
        Layout.maximumWidth: 130
        // The face's text, the gaps and the chevron, at most 130 points.
        Layout.preferredWidth: Math.min(130, faceText.advanceWidth + 22 + 8 + 4 + 8 + 12)
        onClicked: menu.openUnder(face)
    }
    TextMetrics {
        id: faceText
        text: row.current
        font.family: KitFonts.mono
        font.pixelSize: 12
        font.weight: Font.Medium
    }
    KitMenu {
        id: menu
        objectName: "menu"
        shownIndex: row.items.indexOf(row.current)
        Repeater {
            model: row.items
            KitMenuItem {
                required property int index
                required property string modelData
                title: modelData
                onTriggered: row.chosen(index)
            }
        }
    }
}
