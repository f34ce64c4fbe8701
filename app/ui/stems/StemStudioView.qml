// The Stem Studio window's content: the header with the song's name and the
// import button, and the screen of the model's current phase. The view has
// no state of its own: everything shown comes from `session`.
import Pelorin.Kit
import Pelorin.Stems
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

Rectangle {
    id: view
    property QtObject session
    readonly property string phase: session ? session.phase : "idle"

    color: Palette.paper
    implicitWidth: 760
    implicitHeight: 560

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.max(520, view.width - 40)
        height: view.phase === "ready" ? Math.min(implicitHeight, Math.max(420, view.height - 40))
                                         : Math.max(420, view.height - 40)
        spacing: 16

        RowLayout {
            objectName: "header"
            Layout.fillWidth: true
            RowLayout {
                spacing: 10
                SwissIndexChip { letter: "H"; number: "08"; filled: true; Layout.alignment: Qt.AlignVCenter }
                ColumnLayout {
                    spacing: 2
                    CapsLabel { objectName: "title"; text: "Stem Studio"; size: 14; color: Palette.ink }
                    Text {
                        objectName: "sourceName"
                        visible: view.session && view.session.sourceName.length > 0
                        text: view.session ? view.session.sourceName : ""
                        textFormat: Text.PlainText
                        font.family: KitFonts.mono
                        font.pixelSize: 12
                        font.weight: Font.Medium
                        color: Palette.inkFaint
                        elide: Text.ElideMiddle
                        maximumLineCount: 1
                        Layout.maximumWidth: 420
                    }
                }
            }
            Item { Layout.fillWidth: true }
            Rectangle {
                id: importButton
                objectName: "importButton"
                readonly property bool active: view.session ? view.session.importEnabled : false
                implicitWidth: importLabel.implicitWidth + 24
                implicitHeight: importLabel.implicitHeight + 14
                color: active ? Palette.chipBackground : Palette.sunken
                Row {
                    id: importLabel
                    anchors.centerIn: parent
                    spacing: 6
                    SymbolIcon {
                        name: "square.and.arrow.down"
                        pointSize: 13
                        weight: Font.Bold
                        color: importButton.active ? Palette.chipInk : Palette.inkFaint
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        objectName: "label"
                        text: "Importar audio"
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        font.bold: true
                        font.letterSpacing: 0.6
                        font.capitalization: Font.AllUppercase
                        color: importButton.active ? Palette.chipInk : Palette.inkFaint
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                MouseArea {
                    objectName: "importArea"
                    anchors.fill: parent
                    enabled: importButton.active
                    onClicked: view.session.importSong()
                }
            }
        }

        SwissDivider { Layout.fillWidth: true }

        Item {
            objectName: "phaseScreen"
            Layout.fillWidth: true
            Layout.fillHeight: view.phase !== "ready"
            implicitHeight: screenLoader.item ? screenLoader.item.implicitHeight : 0
            // Positioned by bindings rather than anchors, so that a change of
            // phase while shown moves and sizes the new screen too.
            Loader {
                id: screenLoader
                readonly property bool stretched: view.phase === "ready"
                width: stretched ? parent.width : (item ? item.implicitWidth : 0)
                height: item ? item.implicitHeight : 0
                x: (parent.width - width) / 2
                y: stretched ? 0 : (parent.height - height) / 2
                sourceComponent: {
                    switch (view.phase) {
                    case "ready": return readyScreen
                    case "preparing": return preparingScreen
                    case "downloadingModel": return downloadingScreen
                    case "separating": return separatingScreen
                    case "failed": return failedScreen
                    default: return idleScreen
                    }
                }
            }
        }
    }

    Component {
        id: idleScreen
        StemMessageBlock {
            objectName: "idleScreen"
            symbol: "waveform.path"
            title: "Importa una canción para separarla"
            text: "MP3 o WAV. Todo se procesa en tu equipo."
        }
    }
    Component {
        id: failedScreen
        StemMessageBlock {
            objectName: "failedScreen"
            symbol: "exclamationmark.triangle"
            title: "No se pudo separar"
            text: view.session ? view.session.message : ""
        }
    }
    Component {
        id: preparingScreen
        StemProgressBlock {
            objectName: "preparingScreen"
            determinate: false
            caption: "Preparando el motor…"
        }
    }
    Component {
        id: downloadingScreen
        StemProgressBlock {
            objectName: "downloadingScreen"
            value: view.session ? view.session.progress : 0
            percentText: view.session ? view.session.progressText : ""
            caption: "Descargando modelo (solo la primera vez)…"
        }
    }
    Component {
        id: separatingScreen
        StemProgressBlock {
            objectName: "separatingScreen"
            value: view.session ? view.session.progress : 0
            percentText: view.session ? view.session.progressText : ""
            caption: "Separando stems…"
        }
    }
    Component {
        id: readyScreen
        StemReadyScreen {
            objectName: "readyScreen"
            session: view.session
        }
    }
}
