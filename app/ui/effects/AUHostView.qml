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
    implicitWidth: 260

    EffectChainModel { id: chain; auHost: view.auHost }
    UnitInterfaceWindows {
        id: windows
        auHost: view.auHost
        windowComponent: Component { UnitControlsWindow { } }
    }

    RowLayout {
        objectName: "headerRow"
        Layout.fillWidth: true
        CapsLabel { text: "Cadena de efectos"; size: 11; color: Palette.inkFaint }
        Item { Layout.fillWidth: true }
        Rectangle {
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
