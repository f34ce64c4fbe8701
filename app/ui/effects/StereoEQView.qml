// The stereo equalizer module's content: the title and the "L/R separado"
// switch; in stereo mode also the copy and swap buttons, the link switch and
// one row of band cells per channel. Edits go to the stereo equalizer, which
// the audio path does not apply.
import Pelorin.Kit
import Pelorin.Effects
import Pelorin.Panels
import QtQuick
import QtQuick.Layouts

ColumnLayout {
    id: view
    property QtObject stereoEQ
    readonly property bool stereoMode: stereoEQ ? stereoEQ.isStereoMode : false

    spacing: 10
    implicitWidth: 300

    EqualizerBandModel { id: leftBands; equalizer: view.stereoEQ ? view.stereoEQ.leftEqualizer : null }
    EqualizerBandModel { id: rightBands; equalizer: view.stereoEQ ? view.stereoEQ.rightEqualizer : null }

    // The title and the switch, the switch at the trailing edge; in a
    // narrow sidebar the switch moves under the title rather than leave it.
    Flow {
        objectName: "titleRow"
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.topMargin: 10
        Layout.bottomMargin: view.stereoMode ? 0 : 10
        spacing: 8
        readonly property bool oneLine: titleText.implicitWidth + spacing + stereoSwitch.implicitWidth <= width
        CapsLabel { id: titleText; text: qsTr("Ecualizador estéreo"); size: 13; color: Palette.ink }
        Item {
            width: parent.oneLine ? parent.width - titleText.implicitWidth - stereoSwitch.implicitWidth - 2 * parent.spacing : 0
            height: 1
        }
        SwissToggle {
            id: stereoSwitch
            objectName: "stereoSwitch"
            text: qsTr("L/R separado")
            checked: view.stereoMode
            onToggled: (on) => { if (view.stereoEQ) view.stereoEQ.isStereoMode = on }
            Component.onCompleted: view.captionStyle(children[0], true)
        }
    }

    // The caption style at 12 points for a switch's label.
    function captionStyle(label, soft) {
        label.font.pixelSize = 12
        label.font.bold = true
        label.font.letterSpacing = 0.12 * 12
        label.font.capitalization = Font.AllUppercase
        label.color = Qt.binding(() => soft ? Palette.inkSoft : Palette.inkFaint)
    }

    Item {
        objectName: "stereoSection"
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.bottomMargin: view.stereoMode ? 10 : 0
        Layout.preferredHeight: view.stereoMode ? section.implicitHeight : 0
        implicitHeight: section.implicitHeight
        visible: opacity > 0
        opacity: view.stereoMode ? 1 : 0
        clip: true
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
        Behavior on Layout.preferredHeight { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }

        ColumnLayout {
            id: section
            width: parent.width
            y: view.stereoMode ? 0 : -12
            Behavior on y { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
            spacing: 10

            // The copy and swap buttons and the link switch; they wrap in a
            // narrow sidebar instead of running past its edge.
            Flow {
                objectName: "buttonRow"
                spacing: 6
                Layout.fillWidth: true
                StereoFramedButton {
                    objectName: "copyToRight"
                    text: "L → R"
                    onClicked: view.stereoEQ.copyToRight()
                }
                StereoFramedButton {
                    objectName: "copyToLeft"
                    text: "R → L"
                    onClicked: view.stereoEQ.copyToLeft()
                }
                StereoFramedButton {
                    objectName: "swap"
                    text: qsTr("Intercambiar")
                    symbol: "arrow.left.arrow.right"
                    onClicked: view.stereoEQ.swapChannels()
                }
                SwissToggle {
                    objectName: "linkSwitch"
                    height: 26
                    text: qsTr("Vincular")
                    checked: view.stereoEQ ? view.stereoEQ.linkedBands : false
                    onToggled: (on) => { if (view.stereoEQ) view.stereoEQ.linkedBands = on }
                    Component.onCompleted: view.captionStyle(children[0], false)
                }
            }
            SwissDivider { }
            StereoBandRow {
                objectName: "leftRow"
                label: "L"
                channel: 0
                bands: leftBands
                stereoEQ: view.stereoEQ
            }
            StereoBandRow {
                objectName: "rightRow"
                label: "R"
                channel: 1
                bands: rightBands
                stereoEQ: view.stereoEQ
            }
        }
    }
}
