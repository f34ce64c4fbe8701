// The live separation module in its states, each row at every zoom of the
// popover's sidebar: model missing, just switched on, processing with a
// solo preset, and active with the karaoke preset and gains moved; then the
// Stem Studio launcher.
import Pelorin.Kit
import Pelorin.Sidebar
import Pelorin.Stems
import QtQuick
import QtQuick.Layouts

Rectangle {
    id: page
    color: Palette.paper
    implicitWidth: rows.implicitWidth + 32
    implicitHeight: rows.implicitHeight + 32

    component Separator: QtObject {
        property bool isEnabled: true
        property bool isModelLoaded: true
        property bool isProcessing: false
        property bool hasStemsAvailable: false
        property string currentPreset: "all"
        property var stemGains: ({ drums: 1, bass: 1, other: 1, vocals: 1 })
        property var stemMuted: ({ drums: false, bass: false, other: false, vocals: false })
    }

    Column {
        id: rows
        x: 16
        y: 16
        spacing: 16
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
            SidebarColumns {
                id: stateRow
                readonly property var separatorState: modelData
                module: Component {
                    HostedModule {
                        letter: "G"; number: "07"; title: "Separación de stems"
                        StemSeparatorView {
                            Layout.fillWidth: true
                            stemSeparator: Separator {
                                Component.onCompleted: {
                                    for (const key in stateRow.separatorState) this[key] = stateRow.separatorState[key]
                                }
                            }
                        }
                    }
                }
            }
        }
        SidebarColumns {
            module: Component {
                HostedModule {
                    letter: "H"; number: "08"; title: "Stem Studio"
                    StemStudioLauncher { Layout.fillWidth: true }
                }
            }
        }
    }
}
