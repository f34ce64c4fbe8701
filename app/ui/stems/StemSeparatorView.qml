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
        // The title and, without a model, the notice beside it, or under it
        // where the column is narrow; both shrink and wrap before the switch
        // gives way.
        WrapGrid {
            id: headerLabel
            fits: !modelMissing.visible
                                            || title.naturalWidth + columnSpacing + modelMissing.naturalWidth <= width
            columns: 2
            columnSpacing: 6
            rowSpacing: 2
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            CapsLabel {
                id: title
                objectName: "title"
                text: "Modo estudio"
                size: 13
                wraps: true
                color: view.isOn ? Palette.ink : Palette.inkSoft
                Layout.row: 0
                Layout.column: 0
                Layout.alignment: Qt.AlignVCenter
            }
            CapsLabel {
                id: modelMissing
                objectName: "modelMissing"
                visible: !view.modelLoaded
                text: "Modelo no disponible"
                size: 10
                wraps: true
                color: Palette.danger
                Layout.row: headerLabel.oneRow ? 0 : 1
                Layout.column: headerLabel.oneRow ? 1 : 0
                Layout.alignment: Qt.AlignVCenter
            }
        }
        SwissToggle {
            objectName: "toggle"
            checked: view.isOn
            enabled: view.modelLoaded
            Layout.alignment: Qt.AlignVCenter
            onToggled: on => view.stemSeparator.isEnabled = on
        }
    }

    // The indicator, the status, a flexible space and the latency; in a
    // narrow column the latency moves under the status, against the edge.
    WrapGrid {
        id: status
        objectName: "status"
        visible: view.isOn
        fits: 12 + statusText.shrunkWidth + latency.implicitWidth + 3 * columnSpacing <= width
        columns: 4
        columnSpacing: 6
        rowSpacing: 4
        Layout.fillWidth: true
        Item {
            implicitWidth: 12
            implicitHeight: 12
            Layout.row: 0
            Layout.column: 0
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
            id: statusText
            objectName: "statusText"
            size: 11
            wraps: true
            text: view.processing ? "Procesando audio…" : view.stemsAvailable ? "Separación activa" : "Acumulando audio…"
            color: !view.processing && view.stemsAvailable ? Palette.signal : Palette.inkFaint
            Layout.row: 0
            Layout.column: 1
            Layout.alignment: Qt.AlignVCenter
        }
        Item { Layout.row: 0; Layout.column: 2; Layout.fillWidth: true }
        Text {
            id: latency
            objectName: "latency"
            text: "~5 s latencia"
            textFormat: Text.PlainText
            font.family: KitFonts.mono
            font.pixelSize: 11
            font.weight: Font.Medium
            color: Palette.inkFaint
            Layout.row: status.oneRow ? 0 : 1
            Layout.column: status.oneRow ? 3 : 0
            Layout.columnSpan: status.oneRow ? 1 : 4
            Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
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
            border.width: UiScale.line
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
                            width: UiScale.line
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
            // The mute button, the label, the slider and the percentage on one
            // row while the slider keeps 60 points there; in a narrower
            // column the slider takes a line of its own under the others.
            WrapGrid {
                id: stemRow
                objectName: "stem_" + modelData.key
                readonly property bool muted: view.isMuted(modelData.key)
                readonly property real gain: view.gainOf(modelData.key)
                fits: width >= 18 + 52 + 34 + 3 * columnSpacing + 60
                columns: 4
                columnSpacing: 8
                rowSpacing: 4
                Layout.fillWidth: true
                Layout.maximumWidth: Infinity
                Rectangle {
                    objectName: "mute"
                    implicitWidth: 18
                    implicitHeight: 18
                    color: stemRow.muted ? Palette.signal : "transparent"
                    border.width: stemRow.muted ? 0 : UiScale.line
                    border.color: Palette.hairlineStrong
                    Layout.row: 0
                    Layout.column: 0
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
                // 52 points while there is room; in a narrow column the
                // label and the percentage give way before the slider.
                FitText {
                    objectName: "label"
                    text: modelData.label
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: stemRow.muted ? Palette.inkFaint : Palette.ink
                    Layout.preferredWidth: 52
                    Layout.maximumWidth: 52
                    Layout.row: 0
                    Layout.column: 1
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
                    Layout.preferredWidth: 60
                    Layout.minimumWidth: 60
                    Layout.row: stemRow.oneRow ? 0 : 1
                    Layout.column: stemRow.oneRow ? 2 : 0
                    Layout.columnSpan: stemRow.oneRow ? 1 : 4
                    Layout.alignment: Qt.AlignVCenter
                    onUserMoved: value => view.setGain(modelData.key, value)
                }
                FitText {
                    objectName: "percent"
                    text: StemText.gainPercent(stemRow.gain)
                    font.family: KitFonts.mono
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: Palette.inkFaint
                    horizontalAlignment: Text.AlignRight
                    Layout.preferredWidth: 34
                    Layout.maximumWidth: 34
                    Layout.row: 0
                    Layout.column: 3
                    Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
                }
            }
        }
    }
}
