// One item of a KitMenu: `title` on one line in the kit's type, exactly as
// given: an "&" is shown, not taken as a keyboard mnemonic. Destructive
// items are drawn in the danger colour.
import Pelorin.Kit
import QtQuick
import QtQuick.Controls.Basic

MenuItem {
    id: item
    property string title
    property bool destructive: false

    // What the button carries for shortcuts and accessibility: "&&" is a
    // plain "&" there.
    text: title.replace(/&/g, "&&")
    font.family: KitFonts.system
    font.pixelSize: 13
    leftPadding: 12
    rightPadding: 12
    topPadding: 6
    bottomPadding: 6
    implicitWidth: leftPadding + label.implicitWidth + rightPadding
    implicitHeight: topPadding + label.implicitHeight + bottomPadding
    indicator: null
    arrow: null

    contentItem: Text {
        id: label
        objectName: "label"
        text: item.title
        textFormat: Text.PlainText
        font: item.font
        color: !item.enabled ? Palette.inkFaint : item.destructive ? Palette.danger : Palette.ink
        elide: Text.ElideRight
        maximumLineCount: 1
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        color: item.highlighted ? Palette.sunken : "transparent"
    }
}
