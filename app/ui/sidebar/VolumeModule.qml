// "B 02 Volumen maestro": mute in the header; the percentage (or
// "Silenciado"), the block bar that a drag or a click sets, the volume
// slider, the volume limit with its boost warning, and the balance.
import Pelorin.Kit
import Pelorin.Sidebar
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

ModuleFrame {
    id: module
    property QtObject engine
    // The last measured width of the block bar; the drag divides by it.
    property real sliderBarWidth: 200
    signal barWidthMeasured(real width)

    readonly property bool muted: engine ? engine.isMuted : false
    readonly property real volume: engine ? engine.volume : 1
    readonly property real maxVolume: engine ? engine.maxVolume : 1
    readonly property real balance: engine ? engine.balance : 0

    function unmute() { if (engine.isMuted) engine.isMuted = false }
    function dragTo(x) {
        if (!engine) return
        unmute()
        engine.volume = SidebarRules.dragVolume(x, sliderBarWidth, maxVolume)
    }

    letter: "B"
    number: "02"
    title: "Volumen maestro"
    trailing: Component {
        PanelButton {
            objectName: "muteButton"
            implicitWidth: 22
            implicitHeight: 22
            horizontalPadding: 0
            verticalPadding: 0
            border.color: Palette.hairline
            onClicked: if (module.engine) module.engine.isMuted = !module.engine.isMuted
            SymbolIcon {
                objectName: "muteSymbol"
                x: (22 - width) / 2
                y: (22 - height) / 2
                name: module.muted ? "speaker.slash.fill" : "speaker.wave.2.fill"
                pointSize: 13
                color: module.muted ? Palette.signal : Palette.inkFaint
            }
        }
    }

    RowLayout {
        objectName: "readoutRow"
        spacing: 4
        Layout.fillWidth: true

        FitText {
            objectName: "mutedText"
            visible: module.muted
            text: "Silenciado"
            font.pixelSize: 26
            font.bold: true
            color: Palette.signal
            Layout.alignment: Qt.AlignBaseline
        }
        Text {
            objectName: "percentText"
            visible: !module.muted
            text: SidebarRules.percentText(module.volume)
            textFormat: Text.PlainText
            font.family: KitFonts.mono
            font.pixelSize: 34
            font.bold: true
            color: Palette.ink
            Layout.alignment: Qt.AlignBaseline
        }
        Text {
            objectName: "percentSign"
            visible: !module.muted
            text: "%"
            textFormat: Text.PlainText
            font.family: KitFonts.mono
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: Palette.inkSoft
            Layout.alignment: Qt.AlignBaseline
        }
        Item { Layout.fillWidth: true }
        CapsLabel {
            objectName: "boostLabel"
            visible: !module.muted && module.volume > 1
            text: "Boost"
            size: 11
            color: Palette.signal
            Layout.alignment: Qt.AlignBaseline
        }
    }

    SwissBlockBar {
        id: bar
        objectName: "volumeBar"
        fraction: module.muted ? 0 : module.volume / 1.5
        limitFraction: module.maxVolume / 1.5
        blocks: 16
        blockHeight: 18
        Layout.fillWidth: true
        onWidthChanged: module.barWidthMeasured(width)
        Component.onCompleted: module.barWidthMeasured(width)

        MouseArea {
            objectName: "volumeBarArea"
            anchors.fill: parent
            preventStealing: true
            onPressed: (mouse) => module.dragTo(mouse.x)
            onPositionChanged: (mouse) => { if (pressed) module.dragTo(mouse.x) }
        }
    }

    PanelSlider {
        objectName: "volumeSlider"
        from: 0
        to: module.maxVolume
        value: Math.min(module.maxVolume, module.volume)
        tint: module.muted || module.volume > 1 ? Palette.signal : Palette.chipBackground
        onMoved: {
            module.unmute()
            module.engine.volume = Math.min(module.maxVolume, value)
        }
        Layout.fillWidth: true
    }

    SwissReadout {
        objectName: "limitReadout"
        label: "Límite de volumen"
        value: SidebarRules.limitText(module.maxVolume)
        accent: module.maxVolume > 1
        labelSize: 13
        valueSize: 14
        Layout.fillWidth: true
    }

    PanelSlider {
        objectName: "limitSlider"
        from: 0.1
        to: 1.5
        stepSize: 0.05
        snapMode: Slider.SnapAlways
        value: module.maxVolume
        tint: module.maxVolume > 1 ? Palette.signal : Palette.chipBackground
        onMoved: module.engine.maxVolume = value
        Layout.fillWidth: true
    }

    RowLayout {
        objectName: "boostWarning"
        visible: module.maxVolume > 1
        spacing: 4
        Layout.fillWidth: true
        SymbolIcon {
            name: "exclamationmark.triangle.fill"
            pointSize: 11
            color: Palette.signal
            Layout.alignment: Qt.AlignVCenter
        }
        FitText {
            text: "Boost activo: riesgo auditivo"
            wraps: true
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: Palette.signal
            Layout.alignment: Qt.AlignVCenter
        }
    }

    SwissReadout {
        objectName: "balanceReadout"
        label: "Balance L / R"
        value: SidebarRules.balanceText(module.balance)
        labelSize: 13
        valueSize: 14
        Layout.fillWidth: true
    }

    RowLayout {
        spacing: 6
        Layout.fillWidth: true
        Text {
            objectName: "leftMark"
            text: "L"
            textFormat: Text.PlainText
            font.family: KitFonts.mono
            font.pixelSize: 12
            font.bold: true
            color: module.balance < 0 ? Palette.ink : Palette.inkFaint
            Layout.alignment: Qt.AlignVCenter
        }
        PanelSlider {
            objectName: "balanceSlider"
            from: -1
            to: 1
            value: module.balance
            onMoved: module.engine.balance = value
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
        }
        Text {
            objectName: "rightMark"
            text: "R"
            textFormat: Text.PlainText
            font.family: KitFonts.mono
            font.pixelSize: 12
            font.bold: true
            color: module.balance > 0 ? Palette.ink : Palette.inkFaint
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
