// The basic equalizer: bass, mids and treble faders, each setting the gain of
// a whole group of bands. A new editor loads the groups' mean gains when it
// comes on screen; changes made elsewhere afterwards do not move the faders.
import Pelorin.Kit
import Pelorin.MainWindow
import QtQuick
import QtQuick.Layouts

Item {
    id: basic
    property QtObject equalizer
    readonly property BasicEqualizerModel model: values
    readonly property real bass: values.bass
    readonly property real mids: values.mids
    readonly property real treble: values.treble

    BasicEqualizerModel { id: values; equalizer: basic.equalizer }
    Component.onCompleted: values.loadFromBands()

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 40
        anchors.rightMargin: 40
        spacing: 0

        BasicBandFader {
            objectName: "bassFader"
            label: "Graves"; freqLabel: "60 Hz"; color: Palette.bandColor(0)
            value: values.bass; readout: values.bassReadout
            onValueRequested: (v) => values.request(BasicEqualizerModel.Bass, v)
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignVCenter
        }
        BasicBandFader {
            objectName: "midsFader"
            label: "Medios"; freqLabel: "1 kHz"; color: Palette.bandColor(4)
            value: values.mids; readout: values.midsReadout
            onValueRequested: (v) => values.request(BasicEqualizerModel.Mids, v)
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignVCenter
        }
        BasicBandFader {
            objectName: "trebleFader"
            label: "Agudos"; freqLabel: "8 kHz"; color: Palette.bandColor(8)
            value: values.treble; readout: values.trebleReadout
            onValueRequested: (v) => values.request(BasicEqualizerModel.Treble, v)
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
