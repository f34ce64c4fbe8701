// The per-application mix strip: the caption, then a horizontally scrolling
// row of one chip per playing application (or "Sin reproducción") and the
// title and artist of what plays now.
//
// `mixModel` is an AppMixModel over the engine's now-playing monitor.
// Applications that did not come from the driver's client file have no
// level of their own; their meters show `outputLevel`, the level of the
// whole output.
import Pelorin.Kit
import Pelorin.Sidebar
import QtQuick
import QtQuick.Layouts

RowLayout {
    id: strip
    objectName: "mixStripRow"
    property QtObject mixModel
    property real outputLevel: 0
    readonly property QtObject monitor: mixModel ? mixModel.monitor : null
    readonly property string trackTitle: monitor ? monitor.trackTitle : ""
    readonly property string artist: monitor ? monitor.artist : ""

    spacing: 8

    CapsLabel {
        text: "Mezcla por app"
        size: 11
        color: Palette.inkFaint
        Layout.alignment: Qt.AlignVCenter
    }

    Flickable {
        id: scroller
        objectName: "appScroller"
        clip: true
        contentWidth: apps.implicitWidth
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        Layout.fillWidth: true
        Layout.fillHeight: true

        Row {
            id: apps
            spacing: 6
            height: scroller.height

            Repeater {
                objectName: "chips"
                model: strip.mixModel
                AppChip {
                    objectName: "chip-" + model.appId
                    anchors.verticalCenter: parent.verticalCenter
                    name: model.name
                    icon: model.icon
                    bundleID: model.bundleID
                    clientID: model.clientID
                    muted: model.muted
                    level: model.clientID !== 0 ? model.peak : strip.outputLevel
                    mixModel: strip.mixModel
                }
            }
            Row {
                objectName: "emptyNotice"
                visible: !strip.mixModel || strip.mixModel.count === 0
                spacing: 4
                anchors.verticalCenter: parent.verticalCenter
                SymbolIcon {
                    name: "speaker.slash"
                    pointSize: 12
                    color: Palette.inkFaint
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: "Sin reproducción"
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Palette.inkFaint
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            Text {
                objectName: "nowPlaying"
                visible: strip.trackTitle !== ""
                text: strip.trackTitle + " — " + strip.artist
                textFormat: Text.PlainText
                maximumLineCount: 1
                font.pixelSize: 12
                color: Palette.inkFaint
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
