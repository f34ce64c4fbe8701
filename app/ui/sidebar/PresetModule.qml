// "D 04 Preset": the engine's presets in a menu labelled with the current
// one, or "Personalizado" when the index lies outside the list.
import Pelorin.Kit
import Pelorin.Sidebar
import QtQuick
import QtQuick.Layouts

ModuleFrame {
    id: module
    property QtObject model

    letter: "D"
    number: "04"
    title: "Preset"

    PanelMenu {
        objectName: "presetMenu"
        text: module.model ? module.model.presetLabel : "Personalizado"
        entries: module.model ? module.model.presetNames : []
        currentIndex: module.model && module.model.engine ? module.model.engine.currentPresetIndex : -1
        onChosen: (index) => module.model.choosePreset(index)
    }
}
