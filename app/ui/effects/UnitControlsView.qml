// The rows of an effect unit's generic interface: one per control port,
// with a slider over the port's range, a switch for a toggled port or a
// menu of an enumerated port's values, and the current value.
import Pelorin.Kit
import Pelorin.Effects
import QtQml.Models
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

Rectangle {
    id: controls
    property QtObject parameters
    color: Palette.paper
    implicitWidth: 600
    implicitHeight: 400

    ListView {
        id: list
        objectName: "parameterList"
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10
        clip: true
        model: controls.parameters
        ScrollBar.vertical: ScrollBar { }
        delegate: RowLayout {
            id: row
            required property int index
            required property string name
            required property string kind
            required property real minimum
            required property real maximum
            required property real step
            required property real value
            required property string valueText
            required property var choices
            required property int choiceIndex
            objectName: "parameter_" + index
            width: list.width
            spacing: 12

            CapsLabel {
                text: row.name
                size: 11
                color: Palette.inkSoft
                elide: Text.ElideRight
                Layout.preferredWidth: 160
            }
            TintedSlider {
                objectName: "slider"
                visible: row.kind === "slider"
                from: row.minimum
                to: row.maximum
                stepSize: row.step
                snapMode: row.step > 0 ? Slider.SnapAlways : Slider.NoSnap
                value: row.value
                Layout.fillWidth: true
                onMoved: controls.parameters.setValue(row.index, value)
            }
            SwissToggle {
                objectName: "toggle"
                visible: row.kind === "toggle"
                checked: row.value >= row.maximum
                Layout.fillWidth: true
                onToggled: (on) => controls.parameters.setValue(row.index, on ? row.maximum : row.minimum)
            }
            Rectangle {
                id: menuButton
                objectName: "menuButton"
                visible: row.kind === "menu"
                Layout.fillWidth: true
                implicitHeight: 28
                color: "transparent"
                border.width: 1
                border.color: Palette.hairlineStrong
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    anchors.rightMargin: 10
                    Text {
                        text: row.choiceIndex >= 0 ? row.choices[row.choiceIndex] : row.valueText
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        color: Palette.ink
                        Layout.fillWidth: true
                    }
                    SymbolIcon { name: "chevron.up.chevron.down"; pointSize: 11; weight: Font.Bold; color: Palette.inkFaint }
                }
                MouseArea { anchors.fill: parent; onClicked: choiceMenu.popup(menuButton, 0, menuButton.height) }
                Menu {
                    id: choiceMenu
                    objectName: "choiceMenu"
                    Instantiator {
                        model: row.choices
                        delegate: MenuItem {
                            required property int index
                            required property string modelData
                            text: modelData
                            onTriggered: controls.parameters.setChoice(row.index, index)
                        }
                        onObjectAdded: (index, object) => choiceMenu.insertItem(index, object)
                        onObjectRemoved: (index, object) => choiceMenu.removeItem(object)
                    }
                }
            }
            Text {
                objectName: "valueText"
                text: row.valueText
                textFormat: Text.PlainText
                font.family: KitFonts.mono
                font.pixelSize: 13
                font.weight: Font.Medium
                color: Palette.ink
                horizontalAlignment: Text.AlignRight
                Layout.preferredWidth: 60
            }
        }
    }
}
