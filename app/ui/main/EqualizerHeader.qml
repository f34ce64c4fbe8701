// The equalizer header row: the title, the mode picker, the detach button
// (when the host offers it) or in its place the status item's menu button
// (when no tray shows the item), and the ON/OFF button.
import Pelorin.Kit
import Pelorin.MainWindow
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

Item {
    id: header
    property QtObject equalizer
    property string mode
    property bool floatingWindow: false
    property bool canDetach: false
    property bool statusMenu: false
    signal modeActivated(string mode)
    signal detachToggled()
    // `x`, `y`: the point below the menu button, on the screen.
    signal statusMenuRequested(real x, real y)

    readonly property bool eqEnabled: equalizer ? equalizer.isEnabled : false

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 10

        CapsLabel {
            objectName: "title"
            text: "Ecualizador"
            size: 13
            // Never compressed or cut.
            minimumScale: 1
            color: Palette.ink
            Layout.alignment: Qt.AlignVCenter
        }
        SwissSegmented {
            objectName: "modePicker"
            options: MainViewLayout.modeOptions
            selection: header.mode
            fontSize: 13
            onActivated: (value) => header.modeActivated(value)
            Layout.fillWidth: true
            Layout.preferredWidth: 340
            Layout.maximumWidth: 340
            // Its labels may shrink to 75 %, no further.
            Layout.minimumWidth: 0.75 * (implicitWidth - 24 * options.length) + 24 * options.length
            Layout.alignment: Qt.AlignVCenter
        }
        Item { Layout.fillWidth: true }
        Rectangle {
            objectName: "statusMenuButton"
            visible: header.statusMenu
            implicitWidth: 26
            implicitHeight: 26
            color: "transparent"
            border.width: 1
            border.color: Palette.hairlineStrong
            Layout.alignment: Qt.AlignVCenter
            SymbolIcon {
                anchors.centerIn: parent
                name: "menubar.arrow.up.rectangle"
                pointSize: 13
                weight: Font.Bold
                color: Palette.inkSoft
            }
            MouseArea {
                id: statusMenuArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: {
                    const below = parent.mapToGlobal(0, parent.height)
                    header.statusMenuRequested(below.x, below.y)
                }
            }
            ToolTip.visible: statusMenuArea.containsMouse
            ToolTip.text: "Menú de Pelorin"
        }
        Rectangle {
            objectName: "detachButton"
            visible: header.canDetach && !header.statusMenu
            implicitWidth: 26
            implicitHeight: 26
            color: "transparent"
            border.width: 1
            border.color: Palette.hairlineStrong
            Layout.alignment: Qt.AlignVCenter
            SymbolIcon {
                objectName: "detachSymbol"
                anchors.centerIn: parent
                name: header.floatingWindow ? "arrow.down.right.and.arrow.up.left" : "arrow.up.left.and.arrow.down.right"
                pointSize: 13
                weight: Font.Bold
                color: Palette.inkSoft
            }
            MouseArea {
                id: detachArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: header.detachToggled()
            }
            ToolTip.visible: detachArea.containsMouse
            ToolTip.text: header.floatingWindow ? "Volver al popover" : "Abrir en ventana flotante"
        }
        Rectangle {
            objectName: "onOffButton"
            implicitWidth: onOffRow.implicitWidth + 20
            implicitHeight: onOffRow.implicitHeight + 12
            color: header.eqEnabled ? Palette.chipBackground : "transparent"
            border.width: 1
            border.color: header.eqEnabled ? "transparent" : Palette.hairlineStrong
            Layout.alignment: Qt.AlignVCenter
            Row {
                id: onOffRow
                anchors.centerIn: parent
                spacing: 5
                SwissLED {
                    objectName: "onOffLed"
                    size: 6
                    on: header.eqEnabled
                    color: header.eqEnabled ? Palette.led : Palette.inkFaint
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    objectName: "onOffText"
                    text: header.eqEnabled ? "ON" : "OFF"
                    textFormat: Text.PlainText
                    font.family: KitFonts.mono
                    font.pixelSize: 12
                    font.bold: true
                    color: header.eqEnabled ? Palette.chipInk : Palette.inkSoft
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: if (header.equalizer) header.equalizer.isEnabled = !header.equalizer.isEnabled
            }
        }
    }
}
