// The effect-unit chain module's content: the title and the "Agregar"
// button, one row per loaded unit in processing order (indicator, name and
// maker that open the unit's interface, bypass and remove buttons) or the
// empty-state text, word of an effect that failed to load, and the picker
// while it is shown.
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
    WrapGrid {
        id: headerRow
        objectName: "headerRow"
        fits: chainTitle.Layout.minimumWidth + 2 * columnSpacing + addButton.implicitWidth <= width
        columns: 3
        columnSpacing: 6
        rowSpacing: 6
        Layout.fillWidth: true
        CapsLabel {
            id: chainTitle
            Layout.row: 0
            Layout.column: 0
            text: "Cadena de efectos"
            size: 11
            color: Palette.inkFaint
            Layout.alignment: Qt.AlignVCenter
        }
        Item { Layout.row: 0; Layout.column: 1; Layout.fillWidth: true }
        Rectangle {
            id: addButton
            // Beside the others, or on a line of its own, against the edge.
            Layout.row: headerRow.oneRow ? 0 : 1
            Layout.column: headerRow.oneRow ? 2 : 0
            Layout.columnSpan: headerRow.oneRow ? 1 : 3
            objectName: "addButton"
            implicitWidth: addRow.implicitWidth + 16
            implicitHeight: addRow.implicitHeight + 8
            color: view.showingPicker ? Palette.chipBackground : "transparent"
            border.width: view.showingPicker ? 0 : UiScale.line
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
        }
    }

    Rectangle {
        objectName: "emptyState"
        visible: chain.count === 0
        Layout.fillWidth: true
        implicitHeight: emptyText.implicitHeight + 16
        color: "transparent"
        border.width: UiScale.line
        border.color: Palette.hairline
        CapsLabel {
            id: emptyText
            anchors.centerIn: parent
            width: Math.max(0, Math.min(naturalWidth, parent.width - 16))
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

    AULoadFailure {
        visible: chain.failedUnit !== ""
        unitName: chain.failedUnit
        Layout.fillWidth: true
        onDismissed: chain.dismissFailure()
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
