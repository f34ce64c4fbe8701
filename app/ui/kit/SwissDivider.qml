// A 1-point rule in the hairline colour, across the width (or, vertical, the
// height) it is offered.
import Pelorin.Kit
import QtQuick
import QtQuick.Layouts

Rectangle {
    property bool vertical: false
    color: Palette.hairline
    // One point, on whole device pixels when drawn zoomed.
    implicitWidth: vertical ? UiScale.line : 0
    implicitHeight: vertical ? 0 : UiScale.line
    Layout.fillWidth: !vertical
    Layout.fillHeight: vertical
    Layout.preferredWidth: vertical ? UiScale.line : -1
    Layout.preferredHeight: vertical ? -1 : UiScale.line
}
