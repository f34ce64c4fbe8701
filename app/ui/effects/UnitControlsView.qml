// The rows of an effect unit's generic interface: one per control port,
// with its name (on up to two lines; a name longer still shows whole when
// hovered), a slider over the port's range (by ratios for a logarithmic
// port, in whole steps for a whole-number one), a switch for a toggled port
// or a menu of an enumerated port's labels, and the value with its unit.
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
            required property real value
            required property real position
            required property real positionStep
            required property string valueText
            required property var choices
            required property int choiceIndex
            objectName: "parameter_" + index
            width: list.width
            spacing: 12

            CapsLabel {
                id: nameLabel
                objectName: "name"
                text: row.name
                size: 11
                color: Palette.inkSoft
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Layout.preferredWidth: Math.max(160, list.width * 0.32)
                readonly property bool wholeNameShown: ToolTip.visible
                HoverHandler { id: nameHover }
                ToolTip.text: row.name
                ToolTip.visible: nameLabel.truncated && nameHover.hovered
                ToolTip.delay: 300
            }
            TintedSlider {
                objectName: "slider"
                visible: row.kind === "slider"
                from: 0
                to: 1
                stepSize: row.positionStep
                snapMode: row.positionStep > 0 ? Slider.SnapAlways : Slider.NoSnap
                value: row.position
                Layout.fillWidth: true
                onMoved: controls.parameters.setPosition(row.index, value)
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
                        elide: Text.ElideRight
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
                // A switch and a menu say their value themselves.
                text: row.kind === "slider" ? row.valueText : ""
                elide: Text.ElideLeft
                textFormat: Text.PlainText
                font.family: KitFonts.mono
                font.pixelSize: 13
                font.weight: Font.Medium
                color: Palette.ink
                horizontalAlignment: Text.AlignRight
                Layout.preferredWidth: 96
            }
        }
    }
}
