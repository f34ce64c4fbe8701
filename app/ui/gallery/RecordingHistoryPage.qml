// The recent recordings as the Studio's right column shows them.
import Pelorin.Kit
import Pelorin.Recording
import QtQuick

Rectangle {
    property alias history: list.history
    color: Palette.paper
    implicitWidth: 520
    implicitHeight: list.implicitHeight
    RecordingHistoryView {
        id: list
        anchors.fill: parent
    }
}
