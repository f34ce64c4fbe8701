// A device menu: labelled with the selected device's name (read afresh on
// each evaluation, empty when it cannot be read), one item per device id.
import Pelorin.Kit
import Pelorin.Sidebar
import QtQuick

PanelMenu {
    id: menu
    property var devices: []
    property double selected: 0
    // Reads a device's name: a function of the id.
    property var nameOf: function(id) { return "" }
    signal deviceChosen(double deviceID)

    text: nameOf(selected)
    entries: {
        var names = []
        for (var i = 0; i < devices.length; ++i) names.push(nameOf(devices[i]))
        return names
    }
    currentIndex: devices.indexOf(selected)
    onChosen: (index) => menu.deviceChosen(devices[index])
}
