// The export area: the export button, or while an export runs its
// percentage, a progress bar and "Exportando…"; the last error under it.
import Pelorin.Kit
import QtQuick
import QtQuick.Layouts
import Pelorin.Editor

ColumnLayout {
    id: area
    required property EditorViewModel editor
    property bool exporting: editor.compositor.isExporting
    property real progress: editor.compositor.progress

    spacing: 8

    Item { implicitHeight: 4 }
    SwissModuleHeader {
        objectName: "exportHeader"
        letter: "F"; number: "06"; title: "Exportar"
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        trailing: area.exporting ? percentage : null
    }
    Component {
        id: percentage
        Text {
            objectName: "percentage"
            text: ExportTexts.percent(area.progress)
            font.family: KitFonts.mono
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: Palette.signal
        }
    }
    Rectangle {
        objectName: "progressBar"
        visible: area.exporting
        implicitHeight: 6
        color: Palette.sunken
        border.width: 1
        border.color: Palette.hairline
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Rectangle {
            objectName: "progressFill"
            width: Math.max(0, parent.width * area.progress)
            height: parent.height
            color: Palette.signal
        }
    }
    CapsLabel {
        objectName: "exportingCaption"
        visible: area.exporting
        text: "Exportando…"
        size: 12
        color: Palette.inkSoft
        Layout.alignment: Qt.AlignHCenter
    }
    SwissActionButton {
        objectName: "exportButton"
        visible: !area.exporting
        title: "Exportar video"
        icon: "square.and.arrow.up"
        tint: Palette.signal
        textColor: "white"
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        onClicked: area.editor.exportVideo()
    }
    RowLayout {
        objectName: "errorRow"
        visible: area.editor.exportError.length > 0
        spacing: 4
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        SymbolIcon {
            name: "exclamationmark.circle.fill"
            pointSize: 11
            color: Palette.signal
            Layout.alignment: Qt.AlignVCenter
        }
        Text {
            objectName: "errorText"
            text: area.editor.exportError
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: Palette.signal
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            Layout.fillWidth: true
            // The system's own message, of any length: it may be cut.
            property bool freeText: true
        }
    }
    Item { implicitHeight: 4 }
}
