// One sidebar module as the control panel draws it, side by side at every
// zoom the program allows: a column `panelWidth` wide (the popover's 260 by
// default), the module laid out at panelWidth / zoom and drawn zoom times
// larger from the top-left corner.
import Pelorin.Kit
import QtQuick

Row {
    id: columns
    property Component module
    property real panelWidth: 260
    property var zooms: [0.8, 1.0, 1.2, 1.6]
    spacing: 16

    Repeater {
        model: columns.zooms
        Rectangle {
            id: column
            objectName: "sidebarColumn"
            readonly property real zoom: modelData
            color: Palette.surface
            width: columns.panelWidth
            height: (holder.item ? holder.item.implicitHeight : 0) * zoom
            Loader {
                id: holder
                width: columns.panelWidth / column.zoom
                height: item ? item.implicitHeight : 0
                sourceComponent: columns.module
                transform: Scale { xScale: column.zoom; yScale: column.zoom }
                UiScale.value: column.zoom
                ColumnTitles.column: true
            }
        }
    }
}
