// The control panel's way into the "Estudio" window: "Abrir Estudio" in an
// outlined row; the whole row opens (or brings forward) the one Studio
// window for the engine. In a narrow column the side margins give way
// first, then the caption shrinks and wraps.
import Pelorin.Kit
import Pelorin.Recording
import QtQuick
import QtQuick.Layouts

Item {
    id: launcher
    property QtObject audioEngine

    // Room for the row at full size with its margins.
    readonly property real sideMargin: width >= face.implicitWidth + 24 ? 12 : 0
    implicitWidth: face.implicitWidth + 24
    implicitHeight: face.implicitHeight + 16

    Rectangle {
        id: face
        objectName: "launcherButton"
        anchors.fill: parent
        anchors.leftMargin: launcher.sideMargin
        anchors.rightMargin: launcher.sideMargin
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        color: "transparent"
        border.width: UiScale.line
        border.color: Palette.hairlineStrong
        implicitWidth: row.implicitWidth + 24
        implicitHeight: row.implicitHeight + 20

        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            anchors.topMargin: 10
            anchors.bottomMargin: 10
            spacing: 8
            SymbolIcon {
                name: "record.circle"
                pointSize: 13
                weight: Font.Bold
                color: Palette.ink
                Layout.alignment: Qt.AlignVCenter
            }
            FitText {
                objectName: "caption"
                text: "Abrir Estudio"
                wraps: true
                font.pixelSize: 13
                font.bold: true
                font.letterSpacing: 0.8
                font.capitalization: Font.AllUppercase
                color: Palette.ink
                Layout.alignment: Qt.AlignVCenter
            }
            Item {
                Layout.fillWidth: true
            }
            SymbolIcon {
                name: "arrow.up.forward.app"
                pointSize: 13
                color: Palette.inkFaint
                Layout.alignment: Qt.AlignVCenter
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: StudioWindows.show(launcher.audioEngine)
        }
    }
}
