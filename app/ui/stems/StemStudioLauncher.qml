// The Stem Studio module's content: a button that opens the studio window
// where this machine can run it, otherwise a notice. Availability is asked
// again whenever the launcher is shown.
import Pelorin.Kit
import Pelorin.Stems
import QtQuick
import QtQuick.Layouts

ColumnLayout {
    id: launcher
    property bool offered: StemStudioLauncherAction.available()

    function refresh() { launcher.offered = StemStudioLauncherAction.available() }
    onVisibleChanged: if (visible) refresh()
    spacing: 0

    SwissActionButton {
        objectName: "openButton"
        visible: launcher.offered
        title: "Abrir Stem Studio"
        icon: "waveform.path.ecg"
        tint: Palette.chipBackground
        Layout.fillWidth: true
        onClicked: StemStudioLauncherAction.open()
    }
    RowLayout {
        objectName: "notice"
        visible: !launcher.offered
        spacing: 6
        Layout.fillWidth: true
        Layout.topMargin: 6
        Layout.bottomMargin: 6
        SymbolIcon {
            name: "exclamationmark.triangle"
            pointSize: 12
            color: Palette.inkFaint
            Layout.alignment: Qt.AlignTop
        }
        Text {
            objectName: "noticeText"
            text: "Stem Studio requiere un Mac con Apple Silicon."
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: 12
            color: Palette.inkSoft
            Layout.fillWidth: true
        }
    }
}
