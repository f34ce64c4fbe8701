// The live separation module's content: the "Modo estudio" switch, and while
// it is on the status line, the six preset chips and a mute button, gain
// slider and percentage for each of the four stems. Holds no state: it shows
// the separator's properties and writes every change straight back.
import Pelorin.Kit
import Pelorin.Stems
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

ColumnLayout {
    id: view
    property QtObject stemSeparator

    readonly property bool isOn: stemSeparator ? stemSeparator.isEnabled : false
    readonly property bool modelLoaded: stemSeparator ? stemSeparator.isModelLoaded : false
    readonly property bool processing: stemSeparator ? stemSeparator.isProcessing : false
    readonly property bool stemsAvailable: stemSeparator ? stemSeparator.hasStemsAvailable : false
    readonly property string preset: stemSeparator ? stemSeparator.currentPreset : "all"
    readonly property var gains: stemSeparator ? stemSeparator.stemGains : ({})
    readonly property var muted: stemSeparator ? stemSeparator.stemMuted : ({})

    readonly property var stems: [
        { key: "drums", label: "Bateria", color: 3 },
        { key: "bass", label: "Bajo", color: 6 },
        { key: "other", label: "Otros", color: 9 },
        { key: "vocals", label: "Vocales", color: 0 }
    ]
    readonly property var presets: [
        { key: "all", label: "Todo" },
        { key: "karaoke", label: "Karaoke" },
        { key: "vocals", label: "Solo vocales" },
        { key: "drums", label: "Solo bateria" },
        { key: "bass", label: "Solo bajo" },
        { key: "instrumental", label: "Instrumental" }
    ]

    function gainOf(key) { return view.gains[key] === undefined ? 1.0 : view.gains[key] }
    function isMuted(key) { return view.muted[key] === true }
    function toggleMute(key) {
        const flags = view.stemSeparator.stemMuted
        flags[key] = !view.isMuted(key)
        view.stemSeparator.stemMuted = flags
        // The selection moves to "all" without applying it, so no other
        // stem's gain or mute changes.
        view.stemSeparator.recordPresetName("all")
    }
    function setGain(key, value) {
        const values = view.stemSeparator.stemGains
        values[key] = value
        view.stemSeparator.stemGains = values
    }

    spacing: 10

    RowLayout {
        objectName: "header"
        spacing: 6
        Layout.fillWidth: true
        Row {
            spacing: 6
            Layout.alignment: Qt.AlignVCenter
            CapsLabel {
                objectName: "title"
                text: "Modo estudio"
                size: 13
                color: view.isOn ? Palette.ink : Palette.inkSoft
                anchors.verticalCenter: parent.verticalCenter
            }
            CapsLabel {
                objectName: "modelMissing"
                visible: !view.modelLoaded
                text: "Modelo no disponible"
                size: 10
                color: Palette.danger
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        SwissToggle {
            objectName: "toggle"
            checked: view.isOn
            enabled: view.modelLoaded
            Layout.fillWidth: true
            onToggled: on => view.stemSeparator.isEnabled = on
        }
    }

    RowLayout {
        objectName: "status"
        visible: view.isOn
        spacing: 6
        Layout.fillWidth: true
        Item {
            implicitWidth: 12
            implicitHeight: 12
            Layout.alignment: Qt.AlignVCenter
            StemSpinner {
                objectName: "busy"
                visible: view.processing
                anchors.centerIn: parent
                width: 16
                height: 16
                scale: 0.6
            }
            SwissLED {
                objectName: "led"
                visible: !view.processing
                anchors.centerIn: parent
                size: 6
                on: view.stemsAvailable
                color: view.stemsAvailable ? Palette.signal : Palette.inkFaint
            }
        }
        CapsLabel {
            objectName: "statusText"
            size: 11
            text: view.processing ? "Procesando audio…" : view.stemsAvailable ? "Separación activa" : "Acumulando audio…"
            color: !view.processing && view.stemsAvailable ? Palette.signal : Palette.inkFaint
            Layout.alignment: Qt.AlignVCenter
        }
        Item { Layout.fillWidth: true }
        Text {
            text: "~5 s latencia"
            textFormat: Text.PlainText
            font.family: KitFonts.mono
            font.pixelSize: 11
            font.weight: Font.Medium
            color: Palette.inkFaint
            Layout.alignment: Qt.AlignVCenter
        }
    }

    Flickable {
        objectName: "presetStrip"
        visible: view.isOn
        Layout.fillWidth: true
        Layout.preferredHeight: presetFrame.height
        contentWidth: presetFrame.width
        contentHeight: presetFrame.height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Rectangle {
            id: presetFrame
            width: presetRow.width + 2
            height: presetRow.height + 2
            color: "transparent"
            border.width: 1
            border.color: Palette.hairlineStrong
            Row {
                id: presetRow
                x: 1
                y: 1
                Repeater {
                    model: view.presets
                    Row {
                        Rectangle {
                            id: chip
                            objectName: "preset_" + modelData.key
                            readonly property bool selected: view.preset === modelData.key
                            width: chipText.implicitWidth + 20
                            height: chipText.implicitHeight + 10
                            color: selected ? Palette.chipBackground : "transparent"
                            Text {
                                id: chipText
                                anchors.centerIn: parent
                                text: modelData.label
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                font.bold: true
                                font.letterSpacing: 0.4
                                font.capitalization: Font.AllUppercase
                                color: chip.selected ? Palette.chipInk : Palette.inkSoft
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: view.stemSeparator.currentPreset = modelData.key
                            }
                        }
                        Rectangle {
                            visible: index < view.presets.length - 1
                            width: 1
                            height: chip.height
                            color: Palette.hairlineStrong
                        }
                    }
                }
            }
        }
    }

    ColumnLayout {
        objectName: "stemRows"
        visible: view.isOn
        spacing: 6
        Layout.fillWidth: true
        Repeater {
            model: view.stems
            RowLayout {
                id: stemRow
                objectName: "stem_" + modelData.key
                readonly property bool muted: view.isMuted(modelData.key)
                readonly property real gain: view.gainOf(modelData.key)
                spacing: 8
                Layout.fillWidth: true
                Rectangle {
                    objectName: "mute"
                    implicitWidth: 18
                    implicitHeight: 18
                    color: stemRow.muted ? Palette.signal : "transparent"
                    border.width: stemRow.muted ? 0 : 1
                    border.color: Palette.hairlineStrong
                    Layout.alignment: Qt.AlignVCenter
                    Text {
                        anchors.centerIn: parent
                        text: "M"
                        font.family: KitFonts.mono
                        font.pixelSize: 12
                        font.bold: true
                        color: stemRow.muted ? Palette.chipInk : Palette.inkSoft
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: view.toggleMute(modelData.key)
                    }
                }
                Text {
                    objectName: "label"
                    text: modelData.label
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: stemRow.muted ? Palette.inkFaint : Palette.ink
                    Layout.preferredWidth: 52
                    Layout.alignment: Qt.AlignVCenter
                }
                StemSlider {
                    objectName: "gain"
                    from: 0
                    to: 1.5
                    value: stemRow.gain
                    enabled: !stemRow.muted
                    tint: stemRow.muted ? Palette.inkFaint : Palette.bandColor(modelData.color)
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    onUserMoved: value => view.setGain(modelData.key, value)
                }
                Text {
                    objectName: "percent"
                    text: StemText.gainPercent(stemRow.gain)
                    textFormat: Text.PlainText
                    font.family: KitFonts.mono
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: Palette.inkFaint
                    horizontalAlignment: Text.AlignRight
                    Layout.preferredWidth: 34
                    Layout.alignment: Qt.AlignVCenter
                }
            }
        }
    }
}
