// One onboarding step as the window shows it, on a still model: the step
// and the install and detection state come from the page's properties.
import QtQuick

Item {
    id: page
    property int step: 0
    property string installState: "idle"
    property string installError: ""
    property bool deviceDetected: false

    implicitWidth: 520
    implicitHeight: 480

    QtObject {
        id: still
        readonly property int currentStep: page.step
        readonly property int totalSteps: 4
        readonly property string installState: page.installState
        readonly property string installError: page.installError
        readonly property bool isDeviceDetected: page.deviceDetected
        readonly property bool isPolling: false
        function next() {}
        function back() {}
        function installDriver() {}
        function openSoundSettings() {}
        function finish() {}
    }
    Loader {
        anchors.fill: parent
        source: "qrc:/pelorin/shell/OnboardingView.qml"
        onLoaded: item.model = still
    }
}
