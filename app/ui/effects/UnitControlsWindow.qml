// An effect unit's own interface window on this platform: the generic
// control-port view of the unit.
import Pelorin.Kit
import Pelorin.Effects
import QtQuick

Window {
    id: window
    property QtObject parameters
    color: Palette.paper
    width: 600
    height: 400

    UnitControlsView {
        anchors.fill: parent
        parameters: window.parameters
    }
}
