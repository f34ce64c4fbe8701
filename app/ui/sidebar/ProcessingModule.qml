// "A 01 Procesamiento": the equalizer's LED, its on/off switch and the reset
// to the flat built-in preset.
import Pelorin.Kit
import Pelorin.Sidebar
import QtQuick
import QtQuick.Layouts

ModuleFrame {
    id: module
    property QtObject model
    readonly property QtObject equalizer: model ? model.equalizer : null
    readonly property bool active: equalizer ? equalizer.isEnabled : false

    letter: "A"
    number: "01"
    title: "Procesamiento"
    trailing: Component {
        SwissLED {
            objectName: "eqLed"
            size: 7
            on: module.active
            color: module.active ? Palette.led : Palette.inkFaint
        }
    }

    // One row with a flexible space between the switch and the reset; in a
    // narrow column the reset moves under the switch, against the edge.
    WrapGrid {
        id: buttons
        objectName: "buttonRow"
        fits: switchButton.implicitWidth + 2 * columnSpacing + resetButton.implicitWidth <= width
        columns: 3
        columnSpacing: 8
        rowSpacing: 8
        Layout.fillWidth: true

        PanelButton {
            id: switchButton
            Layout.row: 0
            Layout.column: 0
            objectName: "eqSwitch"
            readonly property color ink: module.active ? "white" : Palette.inkSoft
            horizontalPadding: 10
            color: module.active ? Palette.signal : Palette.sunken
            border.color: module.active ? Palette.signal : Palette.hairlineStrong
            tip: module.active ? "Desactivar ecualizador" : "Activar ecualizador"
            onClicked: if (module.model) module.model.toggleEqualizer()
            Layout.alignment: Qt.AlignVCenter

            RowLayout {
                spacing: 6
                SymbolIcon {
                    name: "power"
                    pointSize: 13
                    weight: Font.Bold
                    color: switchButton.ink
                    Layout.alignment: Qt.AlignVCenter
                }
                Text {
                    objectName: "eqSwitchText"
                    text: module.active ? "Activo" : "Inactivo"
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    font.bold: true
                    font.letterSpacing: 0.8
                    font.capitalization: Font.AllUppercase
                    color: switchButton.ink
                    Layout.alignment: Qt.AlignVCenter
                }
            }
        }
        Item { Layout.row: 0; Layout.column: 1; Layout.fillWidth: true }
        PanelButton {
            id: resetButton
            // Beside the others, or on a line of its own, against the edge.
            Layout.row: buttons.oneRow ? 0 : 1
            Layout.column: buttons.oneRow ? 2 : 0
            Layout.columnSpan: buttons.oneRow ? 1 : 3
            objectName: "resetButton"
            tip: "Restablecer ecualizador"
            onClicked: if (module.model) module.model.reset()
            Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
            RowLayout {
                spacing: 4
                SymbolIcon {
                    name: "arrow.counterclockwise"
                    pointSize: 12
                    weight: Font.Bold
                    color: Palette.inkSoft
                    Layout.alignment: Qt.AlignVCenter
                }
                Text {
                    objectName: "resetText"
                    text: "Reset"
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.bold: true
                    font.letterSpacing: 0.6
                    font.capitalization: Font.AllUppercase
                    color: Palette.inkSoft
                    Layout.alignment: Qt.AlignVCenter
                }
            }
        }
    }
}
