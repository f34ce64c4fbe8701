// The effect-unit chain module's content: the title and the "Agregar"
// button, one row per loaded unit in processing order (indicator, name and
// maker that open the unit's interface, bypass and remove buttons) or the
// empty-state text, and the picker while it is shown.
import Pelorin.Kit
import Pelorin.Effects
import QtQuick
import QtQuick.Layouts

ColumnLayout {
    id: view
    property QtObject auHost
    property bool showingPicker: false
    readonly property QtObject pluginWindow: windows.window

    spacing: 8

    EffectChainModel { id: chain; auHost: view.auHost }
    UnitInterfaceWindows {
        id: windows
        auHost: view.auHost
        windowComponent: Component { UnitControlsWindow { } }
    }

    // The title, a flexible space and "Agregar"; in a narrow column the
    // button moves under the title, against the edge.
    GridLayout {
        id: headerRow
        objectName: "headerRow"
        readonly property bool oneRow: chainTitle.Layout.minimumWidth + 2 * columnSpacing + addButton.implicitWidth <= width
        columns: oneRow ? 3 : 1
        // Without a child that fills, a layout would not grow past its own width.
        Layout.maximumWidth: Infinity
        columnSpacing: 6
        rowSpacing: 6
        Layout.fillWidth: true
        CapsLabel {
            id: chainTitle
            text: "Cadena de efectos"
            size: 11
            color: Palette.inkFaint
            Layout.alignment: Qt.AlignVCenter
        }
        Item { visible: headerRow.oneRow; Layout.fillWidth: true }
        Rectangle {
            id: addButton
            objectName: "addButton"
            implicitWidth: addRow.implicitWidth + 16
            implicitHeight: addRow.implicitHeight + 8
            color: view.showingPicker ? Palette.chipBackground : "transparent"
            border.width: view.showingPicker ? 0 : 1
            border.color: Palette.hairlineStrong
            readonly property color content: view.showingPicker ? Palette.chipInk : Palette.inkSoft
            Row {
                id: addRow
                anchors.centerIn: parent
                spacing: 4
                SymbolIcon {
                    name: "plus"; pointSize: 12; weight: Font.Bold; color: parent.parent.content
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: "Agregar"
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.bold: true
                    font.letterSpacing: 0.6
                    font.capitalization: Font.AllUppercase
                    color: parent.parent.content
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            MouseArea { anchors.fill: parent; onClicked: view.showingPicker = !view.showingPicker }
            Layout.alignment: Qt.AlignVCenter | Qt.AlignRight

            // On a line of its own it keeps its size at the trailing edge.

            Layout.fillWidth: true

            Layout.maximumWidth: implicitWidth
        }
    }

    Rectangle {
        objectName: "emptyState"
        visible: chain.count === 0
        Layout.fillWidth: true
        implicitHeight: emptyText.implicitHeight + 16
        color: "transparent"
        border.width: 1
        border.color: Palette.hairline
        CapsLabel {
            id: emptyText
            anchors.centerIn: parent
            width: Math.min(naturalWidth, parent.width - 16)
            horizontalAlignment: Text.AlignHCenter
            wraps: true
            text: "Sin efectos cargados"
            size: 11
            color: Palette.inkFaint
        }
    }

    Repeater {
        objectName: "unitRows"
        model: chain
        AUUnitRow {
            Layout.fillWidth: true
            onOpenRequested: windows.open(index)
            onBypassRequested: chain.toggleBypass(index)
            onRemoveRequested: chain.removeUnit(index)
        }
    }

    Loader {
        objectName: "pickerSlot"
        active: view.showingPicker
        visible: active
        Layout.fillWidth: true
        sourceComponent: AUPickerView {
            auHost: view.auHost
            onLoaded: view.showingPicker = false
        }
    }
}
