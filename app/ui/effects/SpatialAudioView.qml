// The spatial audio module's content: the reverb switch and, while it is on,
// the room menu and the dry/wet slider. Every control writes straight to the
// engine's reverb settings.
import Pelorin.Kit
import Pelorin.Effects
import QtQml.Models
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

ColumnLayout {
    id: view
    property QtObject spatialAudio
    readonly property bool enabledState: spatialAudio ? spatialAudio.isEnabled : false
    readonly property real mix: spatialAudio ? spatialAudio.dryWetMix : 0

    spacing: 10

    SwissToggle {
        objectName: "spatialSwitch"
        Layout.fillWidth: true
        text: "Audio espacial"
        checked: view.enabledState
        onToggled: (on) => { if (view.spatialAudio) view.spatialAudio.isEnabled = on }
        // The caption style at 13 points in ink.
        Component.onCompleted: {
            const label = children[0]
            label.font.pixelSize = 13
            label.font.bold = true
            label.font.letterSpacing = 0.12 * 13
            label.font.capitalization = Font.AllUppercase
        }
    }

    Item {
        id: section
        objectName: "settingsSection"
        Layout.fillWidth: true
        implicitHeight: settings.implicitHeight
        Layout.preferredHeight: view.enabledState ? settings.implicitHeight : 0
        visible: opacity > 0
        opacity: view.enabledState ? 1 : 0
        clip: true
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
        Behavior on Layout.preferredHeight { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }

        ColumnLayout {
            id: settings
            width: parent.width
            // Slides in from the top edge as it fades in.
            y: view.enabledState ? 0 : -12
            Behavior on y { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
            spacing: 8

            CapsLabel { text: "Ambiente"; size: 11; color: Palette.inkFaint }

            Rectangle {
                id: roomButton
                objectName: "roomMenuButton"
                Layout.fillWidth: true
                implicitHeight: roomRow.implicitHeight + 14
                color: "transparent"
                border.width: UiScale.line
                border.color: Palette.hairlineStrong
                RowLayout {
                    id: roomRow
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    anchors.rightMargin: 10
                    spacing: 6
                    FitText {
                        objectName: "roomName"
                        text: view.spatialAudio ? view.spatialAudio.environment : ""
                        wraps: true
                        font.pixelSize: 13
                        color: Palette.ink
                    }
                    Item { Layout.fillWidth: true; Layout.minimumWidth: 4 }
                    SymbolIcon { name: "chevron.up.chevron.down"; pointSize: 11; weight: Font.Bold; color: Palette.inkFaint }
                }
                MouseArea { anchors.fill: parent; onClicked: roomMenu.openUnder(roomButton) }
                KitMenu {
                    id: roomMenu
                    objectName: "roomMenu"
                    shownIndex: SpatialRooms.names.indexOf(view.spatialAudio ? view.spatialAudio.environment : "")
                    Instantiator {
                        model: SpatialRooms.names
                        delegate: KitMenuItem {
                            required property int index
                            required property string modelData
                            title: modelData
                            onTriggered: SpatialRooms.choose(view.spatialAudio, index)
                        }
                        onObjectAdded: (index, object) => roomMenu.insertItem(index, object)
                        onObjectRemoved: (index, object) => roomMenu.removeItem(object)
                    }
                }
            }

            // The caption, the slider and the value on one row while the
            // slider keeps 60 points there; in a narrower column the caption
            // takes the line above.
            WrapGrid {
                id: dryWetRow
                fits: width >= dryWetCaption.naturalWidth + 42 + 2 * columnSpacing + 60
                columns: 3
                columnSpacing: 8
                rowSpacing: 4
                Layout.fillWidth: true
                Layout.maximumWidth: Infinity
                CapsLabel {
                    id: dryWetCaption
                    text: "Dry/Wet"
                    size: 11
                    color: Palette.inkFaint
                    Layout.row: 0
                    Layout.column: 0
                    Layout.columnSpan: dryWetRow.oneRow ? 1 : 3
                }
                TintedSlider {
                    objectName: "dryWetSlider"
                    small: true
                    from: 0
                    to: 100
                    value: view.mix
                    // It takes what the texts leave.
                    Layout.fillWidth: true
                    Layout.preferredWidth: 60
                    Layout.minimumWidth: 60
                    Layout.row: dryWetRow.oneRow ? 0 : 1
                    Layout.column: dryWetRow.oneRow ? 1 : 0
                    Layout.columnSpan: dryWetRow.oneRow ? 1 : 2
                    onMoved: if (view.spatialAudio) view.spatialAudio.dryWetMix = value
                }
                Text {
                    objectName: "dryWetValue"
                    text: Format.number("%.0f %%", view.mix)
                    textFormat: Text.PlainText
                    font.family: KitFonts.mono
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    color: Palette.ink
                    horizontalAlignment: Text.AlignRight
                    // 42 points while there is room, no less than the figure.
                    Layout.fillWidth: true
                    Layout.preferredWidth: 42
                    Layout.maximumWidth: 42
                    Layout.minimumWidth: implicitWidth
                    Layout.row: dryWetRow.oneRow ? 0 : 1
                    Layout.column: 2
                }
            }
        }
    }
}
