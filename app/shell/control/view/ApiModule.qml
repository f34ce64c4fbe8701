// The control panel's API module: the control server's LED and switch in the
// header and, while the API is enabled, the address to reach it, the start
// of the token and the copy and regenerate buttons. `model` is an
// ApiModuleModel.
import Pelorin.Kit
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Item {
    id: module
    objectName: "apiModule"
    required property var model

    implicitWidth: column.implicitWidth + 24
    implicitHeight: column.implicitHeight + 20

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 8

        SwissModuleHeader {
            letter: "K"
            number: "11"
            title: "API HTTP"
            Layout.fillWidth: true
            trailing: Component {
                RowLayout {
                    spacing: 6
                    SwissLED {
                        objectName: "led"
                        size: 6
                        // Lit while the server listens; otherwise the kit's unlit dot.
                        on: module.model.isRunning
                        color: module.model.isRunning ? Palette.led : Palette.inkFaint
                        Layout.alignment: Qt.AlignVCenter
                    }
                    SwissToggle {
                        objectName: "toggle"
                        text: ""
                        checked: module.model.apiEnabled
                        onToggled: (on) => module.model.apiEnabled = on
                        Layout.alignment: Qt.AlignVCenter
                    }
                }
            }
        }

        RowLayout {
            objectName: "details"
            visible: module.model.apiEnabled
            spacing: 4
            Layout.fillWidth: true

            Text {
                objectName: "address"
                text: module.model.addressText
                textFormat: Text.PlainText
                font.family: KitFonts.mono
                font.pixelSize: 12
                font.weight: Font.Medium
                color: Palette.inkFaint
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "tokenPreview"
                text: module.model.tokenPreview
                textFormat: Text.PlainText
                font.family: KitFonts.mono
                font.pixelSize: 12
                font.weight: Font.Medium
                color: Palette.inkFaint
            }
            SymbolIcon {
                objectName: "copy"
                name: "doc.on.doc"
                pointSize: 11
                color: Palette.inkFaint
                implicitWidth: 14
                implicitHeight: 14
                ToolTip.text: "Copiar token"
                ToolTip.visible: copyArea.containsMouse
                MouseArea {
                    id: copyArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: module.model.copyToken()
                }
            }
            SymbolIcon {
                objectName: "regenerate"
                name: "arrow.clockwise"
                pointSize: 11
                color: Palette.inkFaint
                implicitWidth: 14
                implicitHeight: 14
                ToolTip.text: "Regenerar token"
                ToolTip.visible: regenerateArea.containsMouse
                MouseArea {
                    id: regenerateArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: module.model.regenerateToken()
                }
            }
        }
    }
}
