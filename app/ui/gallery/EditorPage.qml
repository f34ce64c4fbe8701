// The editor window's content at its opening size. `showProgress` at 0 or
// more pins the export area in its exporting state at that progress, since
// a real export ends before a picture of it could be taken.
import Pelorin.Kit
import QtQuick
import Pelorin.Editor

Item {
    id: page
    required property EditorViewModel editor
    property real showProgress: -1

    implicitWidth: 1100
    implicitHeight: 700

    EditorView {
        id: view
        anchors.fill: parent
        editor: page.editor
    }
    function find(item, name) {
        if (item.objectName === name) return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name)
            if (found) return found
        }
        return null
    }
    Component.onCompleted: {
        if (showProgress < 0) return
        const area = find(view, "exportArea")
        area.exporting = true
        area.progress = showProgress
    }
}
