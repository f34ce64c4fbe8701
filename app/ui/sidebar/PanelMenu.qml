// A pop-up menu on a glassy face: `entries` are the item titles, in order;
// choosing one reports its position.
import Pelorin.Kit
import QtQml.Models
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

GlassyMenuLabel {
    id: face
    property var entries: []
    signal chosen(int index)

    cornerRadius: 3
    fontSize: 13
    Layout.fillWidth: true
    onClicked: menu.popup(face, 0, face.height)

    Menu {
        id: menu
        objectName: "menu"
        Instantiator {
            model: face.entries
            delegate: MenuItem {
                required property int index
                required property var modelData
                text: modelData
                onTriggered: face.chosen(index)
            }
            onObjectAdded: (index, item) => menu.insertItem(index, item)
            onObjectRemoved: (index, item) => menu.removeItem(item)
        }
    }
}
