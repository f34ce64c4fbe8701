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

    EqualizerBandModel { id: leftBands; equalizer: view.stereoEQ ? view.stereoEQ.leftEqualizer : null }
    EqualizerBandModel { id: rightBands; equalizer: view.stereoEQ ? view.stereoEQ.rightEqualizer : null }

    // The panel's own side margins: 12 points where the rows fit beside
    // them, none where the column is narrow (the module around it keeps its
    // own).
    readonly property real sidePadding: width >= 24 + buttonRow.oneRowWidth ? 12 : 0

    // The title, a flexible space and the "L/R separado" switch on one row;
    // where even shrunk and wrapped they do not fit, the switch moves under
    // the title, against the edge.
    WrapGrid {
        id: titleRow
        objectName: "titleRow"
        fits: titleText.Layout.minimumWidth + 2 * columnSpacing + view.toggleMinimum(stereoSwitch) <= width
        columns: 3
        columnSpacing: 8
        rowSpacing: 8
        Layout.fillWidth: true
        Layout.leftMargin: view.sidePadding
        Layout.rightMargin: view.sidePadding
        Layout.topMargin: 10
        Layout.bottomMargin: view.stereoMode ? 0 : 10
        CapsLabel {
            id: titleText
            Layout.row: 0
            Layout.column: 0
            text: qsTr("Ecualizador estéreo")
            size: 13
            wraps: true
            color: Palette.ink
            Layout.alignment: Qt.AlignVCenter
        }
        Item { Layout.row: 0; Layout.column: 1; Layout.fillWidth: true }
        SwissToggle {
            id: stereoSwitch
            // Beside the others, or on a line of its own, against the edge.
            Layout.row: titleRow.oneRow ? 0 : 1
            Layout.column: titleRow.oneRow ? 2 : 0
            Layout.columnSpan: titleRow.oneRow ? 1 : 3
            objectName: "stereoSwitch"
            text: qsTr("L/R separado")
            checked: view.stereoMode
            onToggled: (on) => { if (view.stereoEQ) view.stereoEQ.isStereoMode = on }
            Component.onCompleted: view.captionStyle(children[0], true)
            Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
            // Its label shrinks and wraps where the row is narrower than it.
            Layout.maximumWidth: Math.min(implicitWidth, titleRow.width)
        }
    }

    // The narrowest a labelled switch gets: its label shrunk and wrapped,
    // the gap and the switch.
    function toggleMinimum(toggle) {
        return toggle.children[0].Layout.minimumWidth + 4 + 38 + 2 * toggle.spacing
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
        Layout.leftMargin: view.sidePadding
        Layout.rightMargin: view.sidePadding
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

            // The copy and swap buttons, a flexible space and the link switch
            // on one row; in a narrow column the buttons wrap and the switch
            // takes its own line, against the edge.
            Item {
                id: buttonRow
                objectName: "buttonRow"
                readonly property real oneRowWidth: copyButtons.fullWidth + 8 + view.toggleMinimum(linkSwitch)
                readonly property bool oneRow: oneRowWidth <= width
                Layout.fillWidth: true
                implicitWidth: oneRowWidth
                implicitHeight: oneRow ? Math.max(copyButtons.height, linkSwitch.height)
                                       : copyButtons.height + 8 + linkSwitch.height
                Flow {
                    id: copyButtons
                    width: buttonRow.oneRow ? fullWidth : buttonRow.width
                    spacing: 6
                    readonly property real fullWidth: toRight.naturalWidth + toLeft.naturalWidth
                                                      + swap.naturalWidth + 2 * spacing
                    StereoFramedButton {
                        id: toRight
                        objectName: "copyToRight"
                        text: "L → R"
                        onClicked: view.stereoEQ.copyToRight()
                    }
                    StereoFramedButton {
                        id: toLeft
                        objectName: "copyToLeft"
                        text: "R → L"
                        onClicked: view.stereoEQ.copyToLeft()
                    }
                    StereoFramedButton {
                        id: swap
                        objectName: "swap"
                        text: qsTr("Intercambiar")
                        symbol: "arrow.left.arrow.right"
                        maximumWidth: buttonRow.width
                        onClicked: view.stereoEQ.swapChannels()
                    }
                }
                SwissToggle {
                    id: linkSwitch
                    objectName: "linkSwitch"
                    width: Math.min(implicitWidth, buttonRow.width)
                    height: 26
                    x: buttonRow.width - width
                    y: buttonRow.oneRow ? (buttonRow.height - height) / 2 : copyButtons.height + 8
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
