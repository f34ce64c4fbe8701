// A pop-up menu on a glassy face: `entries` are the item titles, in order,
// shown exactly as given; choosing one reports its position. The list opens
// under the face and scrolls in place when it is longer than the room.
import Pelorin.Kit
import QtQml.Models
import QtQuick
import QtQuick.Layouts

GlassyMenuLabel {
    id: face
    property var entries: []
    // The entry the face shows, brought into view when the list opens.
    property int currentIndex: -1
    signal chosen(int index)

    cornerRadius: 3
    fontSize: 13
    Layout.fillWidth: true
    onClicked: menu.openUnder(face)

    KitMenu {
        id: menu
        objectName: "menu"
        shownIndex: face.currentIndex
        Instantiator {
            model: face.entries
            delegate: KitMenuItem {
                required property int index
                required property var modelData
                objectName: "entry" + index
                title: modelData
                onTriggered: face.chosen(index)
            }
            onObjectAdded: (index, item) => menu.insertItem(index, item)
            onObjectRemoved: (index, item) => menu.removeItem(item)
        }
    }
}
