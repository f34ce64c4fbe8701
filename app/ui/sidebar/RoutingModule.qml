// "C 03 Ruteo": the output device, the headset settings link, the
// microphone switch, the input device and gain, the permission request and
// the IN and OUT meters.
import Pelorin.Kit
import Pelorin.Sidebar
import QtQuick
import QtQuick.Layouts

ModuleFrame {
    id: module
    property QtObject engine
    property QtObject model

    readonly property bool micEnabled: engine ? engine.micEnabled : false
    readonly property real micVolume: engine ? engine.micVolume : 0
    readonly property int outputID: engine ? engine.selectedOutputDeviceID : 0
    function nameOf(id) { return module.model ? module.model.deviceName(id) : "" }

    letter: "C"
    number: "03"
    title: "Ruteo"
    trailing: Component {
        CapsLabel { text: "E/S"; size: 11; color: Palette.inkFaint }
    }

    CapsLabel { text: "Dispositivo de salida"; size: 11; color: Palette.inkFaint; wraps: true }

    DeviceMenu {
        objectName: "outputMenu"
        devices: module.engine ? module.engine.outputDevices : []
        selected: module.outputID
        nameOf: module.nameOf
        onDeviceChosen: (id) => module.engine.selectedOutputDeviceID = id
    }

    PanelButton {
        objectName: "headphoneSettings"
        visible: SidebarRules.offersHeadphoneSettings(module.outputID, module.nameOf(module.outputID))
        color: "transparent"
        border.width: 0
        horizontalPadding: 0
        verticalPadding: 0
        onClicked: module.model.openSoundSettings()
        RowLayout {
            spacing: 4
            SymbolIcon {
                name: "airpodsmax"
                pointSize: 13
                color: Palette.signal
                Layout.alignment: Qt.AlignVCenter
            }
            Text {
                text: "Ajustes de AirPods"
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: Palette.signal
                Layout.alignment: Qt.AlignVCenter
            }
        }
    }

    // The caption, a flexible space and the switch; in a narrow column the
    // switch moves under the caption, against the edge.
    WrapGrid {
        id: micRow
        fits: micCaption.Layout.minimumWidth + 2 * columnSpacing + micSwitch.implicitWidth <= width
        columns: 3
        columnSpacing: 8
        rowSpacing: 6
        Layout.topMargin: 4
        Layout.fillWidth: true
        CapsLabel {
            id: micCaption
            Layout.row: 0
            Layout.column: 0
            text: "Micrófono"
            size: 11
            color: Palette.inkFaint
            Layout.alignment: Qt.AlignVCenter
        }
        Item { Layout.row: 0; Layout.column: 1; Layout.fillWidth: true }
        PanelButton {
            id: micSwitch
            // Beside the others, or on a line of its own, against the edge.
            Layout.row: micRow.oneRow ? 0 : 1
            Layout.column: micRow.oneRow ? 2 : 0
            Layout.columnSpan: micRow.oneRow ? 1 : 3
            objectName: "micSwitch"
            horizontalPadding: 7
            verticalPadding: 4
            onClicked: if (module.engine) module.engine.micEnabled = !module.engine.micEnabled
            Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
            RowLayout {
                spacing: 4
                SwissLED {
                    objectName: "micLed"
                    size: 5
                    on: module.micEnabled
                    color: module.micEnabled ? Palette.led : Palette.inkFaint
                    Layout.alignment: Qt.AlignVCenter
                }
                Text {
                    objectName: "micSwitchText"
                    text: module.micEnabled ? "Activo" : "Silenciado"
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.bold: true
                    font.letterSpacing: 0.5
                    font.capitalization: Font.AllUppercase
                    color: module.micEnabled ? Palette.ink : Palette.inkFaint
                    Layout.alignment: Qt.AlignVCenter
                }
            }
        }
    }

    DeviceMenu {
        objectName: "inputMenu"
        devices: module.engine ? module.engine.inputDevices : []
        selected: module.engine ? module.engine.selectedInputDeviceID : 0
        nameOf: module.nameOf
        onDeviceChosen: (id) => module.engine.selectedInputDeviceID = id
    }

    // The caption, the slider and the gain on one row while the slider keeps
    // 60 points there; in a narrower column the caption takes the line above.
    WrapGrid {
        id: gainRow
        fits: width >= gainCaption.naturalWidth + 36 + 2 * columnSpacing + 60
        columns: 3
        columnSpacing: 6
        rowSpacing: 4
        Layout.fillWidth: true
        Layout.maximumWidth: Infinity
        CapsLabel {
            id: gainCaption
            text: "Ganancia"
            size: 11
            color: Palette.inkFaint
            Layout.row: 0
            Layout.column: 0
            Layout.columnSpan: gainRow.oneRow ? 1 : 3
            Layout.alignment: Qt.AlignVCenter
        }
        PanelSlider {
            objectName: "gainSlider"
            from: 0
            to: 1
            value: module.micVolume
            enabled: module.micEnabled
            onMoved: module.engine.micVolume = value
            Layout.fillWidth: true
            Layout.preferredWidth: 60
            Layout.minimumWidth: 60
            Layout.row: gainRow.oneRow ? 0 : 1
            Layout.column: gainRow.oneRow ? 1 : 0
            Layout.columnSpan: gainRow.oneRow ? 1 : 2
            Layout.alignment: Qt.AlignVCenter
        }
        Text {
            objectName: "gainText"
            text: SidebarRules.gainText(module.micVolume)
            textFormat: Text.PlainText
            font.family: KitFonts.mono
            font.pixelSize: 12
            font.weight: Font.Medium
            color: Palette.inkSoft
            horizontalAlignment: Text.AlignRight
            // 36 points while there is room, no less than the figure itself.
            Layout.fillWidth: true
            Layout.preferredWidth: 36
            Layout.maximumWidth: 36
            Layout.minimumWidth: implicitWidth
            Layout.row: gainRow.oneRow ? 0 : 1
            Layout.column: 2
            Layout.alignment: Qt.AlignVCenter
        }
    }

    ColumnLayout {
        id: permissionBlock
        objectName: "permissionBlock"
        visible: module.engine ? module.engine.micPermissionDenied : false
        spacing: 4
        Layout.fillWidth: true
        FitText {
            text: "Pelorin necesita acceso al micrófono para enrutarlo como entrada virtual."
            minimumScale: 1
            wraps: true
            font.pixelSize: 11
            color: Palette.signal
            Layout.fillWidth: true
        }
        PanelButton {
            objectName: "permissionButton"
            color: Palette.chipBackground
            border.width: 0
            verticalPadding: 4
            onClicked: module.model.requestMicrophonePermission()
            FitText {
                // As wide as the caption, no wider than the column leaves.
                width: Math.min(naturalWidth, Math.max(0, permissionBlock.width - 16))
                wraps: true
                text: "Permitir micrófono"
                font.pixelSize: 12
                font.bold: true
                font.letterSpacing: 0.5
                font.capitalization: Font.AllUppercase
                color: Palette.chipInk
            }
        }
    }

    MeterRow {
        objectName: "inMeter"
        label: "IN"
        color: Palette.led
        peak: module.engine ? module.engine.displayMicPeak : 0
        Layout.fillWidth: true
    }
    MeterRow {
        objectName: "outMeter"
        label: "OUT"
        color: Palette.signal
        peak: module.engine ? module.engine.displayOutputPeak : 0
        Layout.fillWidth: true
    }
}
