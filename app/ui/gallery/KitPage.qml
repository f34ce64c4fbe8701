// Every kit component in its main states, and every symbol drawing.
import Pelorin.Kit
import QtQuick
import QtQuick.Layouts

Rectangle {
    id: page
    color: Palette.paper
    implicitWidth: 560
    implicitHeight: column.implicitHeight + 32

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: page.width - 32
        spacing: 12

        SwissModuleHeader {
            letter: "A"; number: "01"; title: "Procesamiento"
            Layout.fillWidth: true
            trailing: Component { SwissLED { on: true; size: 7 } }
        }
        RowLayout {
            spacing: 8
            SwissIndexChip { letter: "B"; number: "02"; filled: true }
            SwissIndexChip { letter: "C"; number: "03"; filled: false }
            SwissLED { on: true; size: 8 }
            SwissLED { on: false; size: 8 }
            SwissLED { on: true; size: 8; color: Palette.signal }
            CapsLabel { text: "Caption 11"; size: 11; color: Palette.inkFaint }
            CapsLabel { text: "Caption 13"; size: 13; color: Palette.ink }
        }
        SwissDivider { }
        SwissReadout { label: "Volumen"; value: Format.number("%.0f%%", 72); Layout.fillWidth: true }
        SwissReadout { label: "Límite"; value: Format.number("%+.1f dB", -3); accent: true; Layout.fillWidth: true }
        SwissBlockBar { fraction: 0.5; blocks: 16; blockHeight: 8; Layout.fillWidth: true }
        SwissBlockBar { fraction: 0.5; limitFraction: 0.75; blocks: 16; blockHeight: 8; Layout.fillWidth: true }
        SwissBlockBar { fraction: 0.9; limitFraction: 0.5; blocks: 24; blockHeight: 5; Layout.fillWidth: true }
        SwissToggle { text: "Ecualizador"; checked: true; Layout.fillWidth: true }
        SwissToggle { text: "Reverb"; checked: false; Layout.fillWidth: true }
        SwissSegmented {
            options: [{value: 0, label: "Básico"}, {value: 1, label: "Avanzado"}, {value: 2, label: "Experto"}]
            selection: 1
            Layout.fillWidth: true
        }
        SwissSegmented {
            options: [{value: "a", label: "Uno"}]
            selection: "a"
            fontSize: 11
        }
        GlassyMenuLabel { text: "Built-in Speakers"; cornerRadius: 3; fontSize: 13; Layout.fillWidth: true }
        GlassyMenuLabel {
            text: "<b>A very long device name & R&B that does not fit at all</b>"
            cornerRadius: 8; fontSize: 12; Layout.preferredWidth: 260
        }
        SwissActionButton { title: "Grabar"; icon: "record.circle"; tint: Palette.signal; Layout.fillWidth: true }
        SwissActionButton { title: "Abrir Estudio"; tint: Palette.chipBackground; Layout.fillWidth: true }
        SwissDivider { }
        Flow {
            Layout.fillWidth: true
            spacing: 6
            Repeater {
                model: Symbols.names()
                Column {
                    width: 64
                    spacing: 2
                    SymbolIcon {
                        name: modelData; pointSize: 20; color: Palette.ink
                        anchors.horizontalCenter: parent.horizontalCenter
                    }
                    Text {
                        width: parent.width
                        text: modelData
                        textFormat: Text.PlainText
                        font.pixelSize: 7
                        color: Palette.inkFaint
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WrapAnywhere
                    }
                }
            }
        }
    }
}
