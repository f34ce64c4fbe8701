// The live separation panel in its states, each under its module header:
// model missing, just switched on, processing, and active with the karaoke
// preset and one gain moved.
import Pelorin.Kit
import Pelorin.Stems
import QtQuick
import QtQuick.Layouts

Rectangle {
    id: page
    color: Palette.paper
    implicitWidth: 2 * 320 + 48
    implicitHeight: grid.implicitHeight + 32

    component Separator: QtObject {
        property bool isEnabled: true
        property bool isModelLoaded: true
        property bool isProcessing: false
        property bool hasStemsAvailable: false
        property string currentPreset: "all"
        property var stemGains: ({ drums: 1, bass: 1, other: 1, vocals: 1 })
        property var stemMuted: ({ drums: false, bass: false, other: false, vocals: false })
    }

    GridLayout {
        id: grid
        x: 16
        y: 16
        columns: 2
        columnSpacing: 16
        rowSpacing: 16
        Repeater {
            model: [
                { isEnabled: false, isModelLoaded: false },
                { isEnabled: true },
                { isEnabled: true, isProcessing: true, hasStemsAvailable: true, currentPreset: "vocals",
                  stemMuted: { drums: true, bass: true, other: true, vocals: false } },
                { isEnabled: true, hasStemsAvailable: true, currentPreset: "karaoke",
                  stemGains: { drums: 1.25, bass: 0.6, other: 1, vocals: 1 },
                  stemMuted: { drums: false, bass: false, other: false, vocals: true } },
            ]
            ColumnLayout {
                spacing: 8
                Layout.preferredWidth: 320
                Layout.alignment: Qt.AlignTop
                SwissModuleHeader { letter: "G"; number: "07"; title: "Separación de stems"; Layout.fillWidth: true }
                StemSeparatorView {
                    Layout.fillWidth: true
                    stemSeparator: Separator {
                        Component.onCompleted: {
                            for (const key in modelData) this[key] = modelData[key]
                        }
                    }
                }
            }
        }
        ColumnLayout {
            spacing: 8
            Layout.preferredWidth: 320
            Layout.alignment: Qt.AlignTop
            SwissModuleHeader { letter: "H"; number: "08"; title: "Stem Studio"; Layout.fillWidth: true }
            StemStudioLauncher { Layout.fillWidth: true }
        }
    }
}
