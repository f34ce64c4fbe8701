// The control panel the program builds (the `sidebar` component of its
// main view), in a sidebar `panelWidth` wide at `zoom`, as tall as its
// whole column.
import Pelorin.Kit
import QtQuick

Item {
    id: page
    property Component sidebar
    property Component mixStrip
    property real zoom: 1
    property real panelWidth: 260

    implicitWidth: panelWidth
    implicitHeight: panel.item ? panel.item.implicitHeight : 0

    Loader {
        id: panel
        anchors.fill: parent
        sourceComponent: page.sidebar
        UiScale.value: page.zoom
    }
}
