// The Stem Studio window's content in one phase, over a stand-in session
// with six stems of drawn peaks.
import Pelorin.Kit
import Pelorin.Stems
import QtQuick

StemStudioView {
    id: page
    property string phase: "idle"
    property real progress: 0
    property string message
    property string sourceName
    property bool withAnalysis: true
    property QtObject tracks

    implicitWidth: 760
    implicitHeight: 560
    session: QtObject {
        readonly property string phase: page.phase
        readonly property real progress: page.progress
        readonly property string progressText: StemText.progressPercent(page.progress)
        readonly property string message: page.message
        readonly property bool importEnabled: StemText.importEnabled(page.phase)
        readonly property string sourceName: page.sourceName
        readonly property bool hasAnalysis: page.withAnalysis
        readonly property string bpmText: "124"
        readonly property string keyText: "A Minor"
        readonly property string lufsText: "-9.8"
        readonly property string peakText: "-0.4 dB"
        readonly property bool isPlaying: true
        readonly property real currentTime: 83.4
        readonly property real duration: 214.6
        readonly property var tracks: page.tracks
        function importSong() {}
        function togglePlay() {}
        function seek(t) {}
        function setVolume(id, v) {}
        function toggleMute(id) {}
        function toggleSolo(id) {}
        function exportMix() {}
        function saveStem(id) {}
    }
}
