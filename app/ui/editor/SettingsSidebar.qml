// The settings of the export's look and format, in five numbered sections:
// background, frame, automatic zoom, image overlays and quality. Every control
// writes straight into the window's settings and overlays.
import Pelorin.Kit
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelorin.Editor

Flickable {
    id: sidebar
    required property EditorViewModel editor
    readonly property var settings: editor.settings
    readonly property EditorSidebarModel model: looks

    contentHeight: sections.implicitHeight
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    EditorSidebarModel { id: looks; editor: sidebar.editor }

    component Section: ColumnLayout {
        property alias letter: header.letter
        property alias number: header.number
        property alias title: header.title
        default property alias body: inner.data
        spacing: 0
        Layout.fillWidth: true
        ColumnLayout {
            id: inner
            spacing: 10
            Layout.fillWidth: true
            Layout.margins: 12
            SwissModuleHeader { id: header; Layout.fillWidth: true }
        }
    }
    component WideButton: Rectangle {
        id: wide
        property string symbol
        property string text
        property bool caps: false
        signal clicked()
        color: "transparent"
        border.width: 1
        border.color: Palette.hairlineStrong
        implicitHeight: wideRow.implicitHeight + 16
        Layout.fillWidth: true
        RowLayout {
            id: wideRow
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 16)
            spacing: 6
            SymbolIcon { name: wide.symbol; pointSize: 13; color: Palette.inkSoft }
            Text {
                text: wide.text
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.weight: wide.caps ? Font.Bold : Font.DemiBold
                font.letterSpacing: wide.caps ? 0.5 : 0
                font.capitalization: wide.caps ? Font.AllUppercase : Font.MixedCase
                color: Palette.inkSoft
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
        MouseArea { anchors.fill: parent; onClicked: wide.clicked() }
    }

    ColumnLayout {
        id: sections
        width: sidebar.width
        spacing: 0

        Section {
            objectName: "sectionA"
            letter: "A"; number: "01"; title: "Fondo"
            SwissSegmented {
                objectName: "backgroundPicker"
                options: looks.backgroundOptions
                selection: looks.backgroundType
                fontSize: 11
                Layout.fillWidth: true
                onActivated: value => looks.backgroundType = value
            }
            GridLayout {
                objectName: "gradientGrid"
                visible: looks.backgroundType === 0
                columns: 4
                columnSpacing: 6
                rowSpacing: 6
                Layout.fillWidth: true
                Repeater {
                    model: looks.backgroundType === 0 ? looks.gradients : []
                    Item {
                        required property int index
                        required property var modelData
                        objectName: "gradientCell" + index
                        readonly property bool marked: looks.selectedGradient === index
                        Layout.fillWidth: true
                        Layout.preferredHeight: 36
                        PresetGradient { anchors.fill: parent; preset: parent.modelData }
                        Rectangle {
                            anchors.fill: parent
                            color: "transparent"
                            border.width: parent.marked ? 2 : 1
                            border.color: parent.marked ? Palette.signal : Palette.hairline
                        }
                        MouseArea { anchors.fill: parent; onClicked: looks.selectGradient(parent.index) }
                    }
                }
            }
            GridLayout {
                objectName: "colorGrid"
                visible: looks.backgroundType === 1
                columns: 6
                columnSpacing: 6
                rowSpacing: 6
                Layout.fillWidth: true
                Repeater {
                    model: looks.backgroundType === 1 ? looks.colorPalette : []
                    Rectangle {
                        required property int index
                        required property color modelData
                        objectName: "colorCell" + index
                        readonly property bool marked: looks.selectedColor === index
                        Layout.fillWidth: true
                        Layout.preferredHeight: 28
                        color: modelData
                        border.width: marked ? 2 : 1
                        border.color: marked ? Palette.signal : Palette.hairline
                        MouseArea { anchors.fill: parent; onClicked: looks.selectColor(parent.index) }
                    }
                }
            }
            WideButton {
                objectName: "backgroundImageButton"
                visible: looks.backgroundType === 2
                symbol: "photo.on.rectangle.angled"
                text: looks.backgroundImageText
                onClicked: looks.chooseBackgroundImage()
            }
            CapsLabel {
                objectName: "hiddenCaption"
                visible: looks.backgroundType === 3
                text: "Sin fondo visible (negro en la exportación)"
                size: 11
                color: Palette.inkFaint
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
        }
        SwissDivider { Layout.fillWidth: true }
        Section {
            objectName: "sectionB"
            letter: "B"; number: "02"; title: "Marco"
            SettingSliderRow {
                objectName: "paddingRow"
                label: "Relleno"; from: 0; to: 120
                value: sidebar.settings.padding
                valueText: looks.paddingText
                Layout.fillWidth: true
                onMoved: v => sidebar.settings.padding = v
            }
            SettingSliderRow {
                objectName: "radiusRow"
                label: "Radio"; from: 0; to: 40
                value: sidebar.settings.cornerRadius
                valueText: looks.radiusText
                Layout.fillWidth: true
                onMoved: v => sidebar.settings.cornerRadius = v
            }
            RowLayout {
                Layout.fillWidth: true
                CapsLabel { text: "Sombra"; size: 13; color: Palette.inkSoft }
                SwissToggle {
                    objectName: "shadowToggle"
                    checked: sidebar.settings.shadowEnabled
                    Layout.fillWidth: true
                    onToggled: on => sidebar.settings.shadowEnabled = on
                }
            }
        }
        SwissDivider { Layout.fillWidth: true }
        Section {
            objectName: "sectionC"
            letter: "C"; number: "03"; title: "Zoom automático"
            RowLayout {
                Layout.fillWidth: true
                ColumnLayout {
                    spacing: 2
                    CapsLabel { text: "Seguir cursor"; size: 13; color: Palette.inkSoft }
                    Text {
                        text: "Acerca y sigue el puntero al exportar"
                        font.pixelSize: 11
                        color: Palette.inkFaint
                    }
                }
                SwissToggle {
                    objectName: "zoomToggle"
                    checked: sidebar.settings.autoZoomEnabled
                    Layout.fillWidth: true
                    onToggled: on => sidebar.settings.autoZoomEnabled = on
                }
            }
            SettingSliderRow {
                objectName: "zoomLevelRow"
                visible: sidebar.settings.autoZoomEnabled
                label: "Nivel"; from: 1.2; to: 2.5
                value: sidebar.settings.autoZoomLevel
                valueText: looks.zoomLevelText
                valueWidth: 35
                tint: Palette.signal
                Layout.fillWidth: true
                onMoved: v => sidebar.settings.autoZoomLevel = v
            }
        }
        SwissDivider { Layout.fillWidth: true }
        Section {
            objectName: "sectionD"
            letter: "D"; number: "04"; title: "Imágenes"
            WideButton {
                objectName: "addImageButton"
                symbol: "photo.badge.plus"
                text: "Agregar imagen"
                caps: true
                onClicked: sidebar.editor.addImageOverlays()
            }
            Repeater {
                model: sidebar.editor.overlays.length
                OverlayRow {
                    required property int index
                    objectName: "overlayRow" + index
                    overlay: sidebar.editor.overlays[index]
                    editor: sidebar.editor
                    selected: sidebar.editor.selectedOverlayId === overlay.id
                    Layout.fillWidth: true
                    onTapped: sidebar.editor.selectedOverlayId = overlay.id
                    onDeleteRequested: sidebar.editor.deleteOverlay(overlay.id)
                    onOpacityMoved: v => sidebar.editor.setOverlayOpacity(overlay.id, v)
                }
            }
        }
        SwissDivider { Layout.fillWidth: true }
        Section {
            objectName: "sectionE"
            letter: "E"; number: "05"; title: "Calidad"
            SettingMenuRow {
                objectName: "resolutionMenu"
                label: "Resolución"; current: looks.resolutionText; items: looks.resolutionItems
                Layout.fillWidth: true
                onChosen: i => looks.chooseResolution(i)
            }
            SettingMenuRow {
                objectName: "codecMenu"
                label: "Códec"; current: looks.codecText; items: looks.codecItems
                Layout.fillWidth: true
                onChosen: i => looks.chooseCodec(i)
            }
            SettingMenuRow {
                objectName: "fpsMenu"
                label: "FPS"; current: looks.framerateText; items: looks.framerateItems
                Layout.fillWidth: true
                onChosen: i => looks.chooseFramerate(i)
            }
        }
    }
}
