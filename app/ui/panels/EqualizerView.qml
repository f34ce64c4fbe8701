// The graphic equalizer: the global gain slider above a horizontally
// scrolling row of band faders, one per band, keyed by band id.
import Pelorin.Kit
import Pelorin.Panels
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

ColumnLayout {
    id: view
    property QtObject equalizer
    readonly property real globalGain: equalizer ? equalizer.globalGain : 0

    spacing: 0

    EqualizerBandModel { id: bandModel; equalizer: view.equalizer }

    // The label, the slider and the value at their own sizes, centred.
    RowLayout {
        objectName: "gainRow"
        spacing: 10
        Layout.alignment: Qt.AlignHCenter
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.topMargin: 8
        Layout.bottomMargin: 8

        CapsLabel {
            text: "Ganancia global"
            size: 13
            minimumScale: 1
            color: Palette.inkSoft
            Layout.alignment: Qt.AlignVCenter
        }
        Slider {
            id: gainSlider
            objectName: "globalGainSlider"
            from: -12
            to: 12
            stepSize: 0.5
            snapMode: Slider.SnapAlways
            value: view.globalGain
            onMoved: if (view.equalizer) view.equalizer.globalGain = value
            Layout.preferredWidth: 200
            Layout.alignment: Qt.AlignVCenter
            background: Item {
                x: gainSlider.leftPadding
                y: gainSlider.topPadding + gainSlider.availableHeight / 2 - 2
                width: gainSlider.availableWidth
                height: 4
                Rectangle { anchors.fill: parent; color: Palette.sunken; border.width: 1; border.color: Palette.hairline }
                Rectangle {
                    width: gainSlider.visualPosition * parent.width
                    height: parent.height
                    color: Palette.signal
                }
            }
            handle: Rectangle {
                x: gainSlider.leftPadding + gainSlider.visualPosition * (gainSlider.availableWidth - width)
                y: gainSlider.topPadding + gainSlider.availableHeight / 2 - height / 2
                width: 14
                height: 14
                radius: 7
                color: Palette.surface
                border.width: 1
                border.color: Palette.signal
            }
        }
        Text {
            objectName: "globalGainValue"
            text: Format.number("%+.1f dB", view.globalGain)
            textFormat: Text.PlainText
            font.family: KitFonts.mono
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: view.globalGain === 0 ? Palette.ink : Palette.signal
            horizontalAlignment: Text.AlignRight
            Layout.preferredWidth: 64
            Layout.alignment: Qt.AlignVCenter
        }
    }

    SwissDivider { }

    Flickable {
        id: bandRow
        objectName: "bandRow"
        Layout.fillWidth: true
        Layout.preferredHeight: faders.implicitHeight + 20
        contentWidth: faders.implicitWidth + 24
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Row {
            id: faders
            x: 12
            y: 10
            spacing: 6
            Repeater {
                model: bandModel
                BandSliderView {
                    gain: model.gain
                    bandColor: Palette.bandColor(model.bandIndex)
                    frequencyLabel: model.frequencyLabel
                    gainLabel: model.gainLabel
                    qLabel: model.qLabel
                    onGainRequested: (value) => bandModel.setGain(model.bandIndex, value)
                }
            }
        }
    }
}
