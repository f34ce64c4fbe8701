// One application's volume: a slider over 0 … 1.5 and its whole percentage.
// The first showing loads the remembered value; every change after the
// initial 1.0 (that load included) is remembered and, for a client id other
// than 0, sent to the client's volume record.
import Pelorin.Kit
import Pelorin.Sidebar
import QtQuick
import QtQuick.Layouts

RowLayout {
    id: control
    property string bundleID
    property double clientID: 0
    property QtObject mixModel
    property real vol: 1.0
    property bool initialized: false

    spacing: 2

    onVolChanged: if (mixModel) mixModel.storeVolume(bundleID, clientID, vol)
    Component.onCompleted: {
        if (initialized) return
        if (mixModel) vol = mixModel.rememberedVolume(bundleID)
        initialized = true
    }

    PanelSlider {
        objectName: "appSlider"
        from: 0
        to: 1.5
        value: control.vol
        tint: Palette.signal
        onMoved: control.vol = value
        Layout.preferredWidth: 50
        Layout.alignment: Qt.AlignVCenter
    }
    Text {
        objectName: "appPercent"
        text: SidebarRules.percentText(control.vol)
        textFormat: Text.PlainText
        font.family: KitFonts.mono
        font.pixelSize: 11
        font.weight: Font.DemiBold
        color: Palette.inkFaint
        horizontalAlignment: Text.AlignHCenter
        Layout.preferredWidth: 28
        Layout.alignment: Qt.AlignVCenter
    }
}
