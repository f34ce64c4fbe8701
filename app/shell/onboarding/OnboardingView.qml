// The four onboarding steps (welcome, driver install, device selection,
// summary) on the kit: each step a centred column with its counter, symbol,
// title, body and controls; the footer with the back button and the step
// bars. A step change slides the new step in from the trailing edge and the
// old one out to the leading edge, fading, whichever way the user goes.
import Pelorin.Kit
import QtQuick
import QtQuick.Layouts

Rectangle {
    id: root
    // The onboarding model: currentStep, totalSteps, installState,
    // installError, isDeviceDetected; next(), back(), installDriver(),
    // openSoundSettings(), finish().
    property QtObject model
    readonly property int step: model ? model.currentStep : 0
    readonly property int totalSteps: model ? model.totalSteps : 4
    readonly property string installState: model ? model.installState : "idle"
    readonly property bool detected: model ? model.isDeviceDetected : false

    implicitWidth: 520
    implicitHeight: 480
    color: Palette.paper

    function twoDigits(n) { return (n < 10 ? "0" : "") + n }

    // White text on the chip fill; in the dark appearance the fill turns
    // light, so the text takes the chip's own ink there to stay readable.
    component PrimaryButton: SwissActionButton {
        width: 220
        Layout.preferredWidth: 220
        Layout.alignment: Qt.AlignHCenter
        textColor: Palette.dark ? Palette.chipInk : "white"
    }
    component PlainButton: Item {
        id: plain
        property alias text: label.text
        property string icon
        property color color: Palette.inkFaint
        property bool framed: false
        signal clicked()
        Layout.alignment: Qt.AlignHCenter
        implicitWidth: row.implicitWidth + (framed ? 24 : 0)
        implicitHeight: row.implicitHeight + (framed ? 16 : 0)
        Rectangle {
            anchors.fill: parent
            visible: plain.framed
            color: "transparent"
            border.color: Palette.hairlineStrong
        }
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            SymbolIcon {
                visible: plain.icon.length > 0
                name: plain.icon
                pointSize: 13
                weight: Font.Bold
                color: plain.color
                anchors.verticalCenter: parent.verticalCenter
            }
            CapsLabel {
                id: label
                size: 13
                font.letterSpacing: 0.6
                color: plain.color
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        MouseArea { anchors.fill: parent; onClicked: plain.clicked() }
    }
    component Body: Text {
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: 360
        Layout.preferredWidth: Math.min(360, implicitWidth)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        color: Palette.inkSoft
        font.pixelSize: 14
        lineHeightMode: Text.FixedHeight
        lineHeight: 21  // the font's line plus 4 points
        textFormat: Text.PlainText
    }
    // One step: its header, symbol, title and body, then `controls`.
    component Step: ColumnLayout {
        id: step
        property int index
        property string symbol
        property string title
        property string subtitle
        property string body
        default property alias controls: controlColumn.data
        readonly property bool shown: root.step === index
        spacing: 12
        width: parent ? parent.width : 0
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        objectName: "step" + index
        visible: opacity > 0
        opacity: shown ? 1 : 0
        x: 0
        // Enters from the trailing edge, leaves to the leading edge.
        onShownChanged: {
            move.stop()
            move.from = shown ? width : x
            move.to = shown ? 0 : -width
            move.start()
        }
        NumberAnimation on x { id: move; running: false; duration: 300; easing.type: Easing.InOutQuad }
        Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }

        Row {
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
            Text {
                text: root.twoDigits(step.index + 1)
                color: Palette.signal
                font.bold: true; font.family: "monospace"; font.pixelSize: 13
                anchors.verticalCenter: parent.verticalCenter
            }
            Rectangle { width: 24; height: 1; color: Palette.hairline; anchors.verticalCenter: parent.verticalCenter }
            Text {
                text: root.twoDigits(root.totalSteps)
                color: Palette.inkFaint
                font.bold: true; font.family: "monospace"; font.pixelSize: 13
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        SymbolIcon {
            objectName: "symbol"
            Layout.alignment: Qt.AlignHCenter
            name: step.symbol
            pointSize: 44
            color: Palette.signal
        }
        Text {
            objectName: "title"
            Layout.alignment: Qt.AlignHCenter
            text: step.title
            color: Palette.ink
            font.bold: true
            font.pixelSize: 20
            textFormat: Text.PlainText
        }
        CapsLabel {
            visible: step.subtitle.length > 0
            Layout.alignment: Qt.AlignHCenter
            text: step.subtitle
            size: 13
            font.letterSpacing: 1.56
            color: Palette.inkSoft
        }
        Body { text: step.body }
        ColumnLayout {
            id: controlColumn
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            spacing: 12
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 40
        anchors.rightMargin: 40
        anchors.bottomMargin: 24
        spacing: 0

        Item { Layout.fillHeight: true }
        Item {
            id: stage
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(step0.implicitHeight, step1.implicitHeight, step2.implicitHeight,
                                             step3.implicitHeight)

            Step {
                id: step0
                index: 0
                symbol: "waveform.circle.fill"
                title: "Bienvenido a Pelorin"
                subtitle: "Ecualizador de audio para todo el sistema"
                body: "Pelorin intercepta el audio de tu Mac y lo procesa con un ecualizador profesional en tiempo real."
                PrimaryButton {
                    objectName: "startButton"
                    title: "Comenzar"; icon: "arrow.right"
                    onClicked: root.model.next()
                }
            }

            Step {
                id: step1
                index: 1
                symbol: "square.and.arrow.down.on.square"
                title: "Instalar driver de audio"
                body: "Pelorin necesita instalar un driver de audio virtual para interceptar el sonido del sistema. Se te pedirá tu contraseña de administrador."

                Row {
                    objectName: "installingRow"
                    visible: root.installState === "installing"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 16
                    Layout.bottomMargin: 16
                    spacing: 8
                    // A small spinning arc: the busy indicator.
                    Item {
                        width: 14; height: 14
                        anchors.verticalCenter: parent.verticalCenter
                        Rectangle {
                            anchors.fill: parent
                            radius: width / 2
                            color: "transparent"
                            border.width: 2
                            border.color: Palette.hairline
                        }
                        Rectangle {
                            width: 4; height: 4; radius: 2
                            color: Palette.signal
                            x: parent.width / 2 - 2; y: 0
                        }
                        RotationAnimation on rotation {
                            running: root.installState === "installing"
                            from: 0; to: 360; duration: 900; loops: Animation.Infinite
                        }
                    }
                    Text {
                        text: "Instalando driver…"
                        color: Palette.inkFaint
                        font.family: "monospace"; font.weight: Font.Medium; font.pixelSize: 13
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                Row {
                    objectName: "installedRow"
                    visible: root.installState === "success"
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 6
                    SymbolIcon { name: "checkmark.circle.fill"; pointSize: 13; color: Palette.led; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: "Driver instalado correctamente"; color: Palette.led; font.pixelSize: 13; anchors.verticalCenter: parent.verticalCenter }
                }
                PrimaryButton {
                    objectName: "installedNextButton"
                    visible: root.installState === "success"
                    title: "Siguiente"; icon: "arrow.right"
                    onClicked: root.model.next()
                }
                RowLayout {
                    objectName: "installErrorRow"
                    visible: root.installState === "error"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: 360
                    spacing: 6
                    SymbolIcon { name: "xmark.circle.fill"; pointSize: 13; color: Palette.danger; Layout.alignment: Qt.AlignTop }
                    Text {
                        objectName: "installError"
                        Layout.maximumWidth: 340
                        text: root.model ? root.model.installError : ""
                        color: Palette.danger
                        font.pixelSize: 13
                        wrapMode: Text.WordWrap
                        textFormat: Text.PlainText
                    }
                }
                PrimaryButton {
                    objectName: "installButton"
                    visible: root.installState === "idle" || root.installState === "error"
                    title: root.installState === "error" ? "Reintentar" : "Instalar driver"
                    icon: root.installState === "error" ? "arrow.clockwise" : "square.and.arrow.down"
                    onClicked: root.model.installDriver()
                }
                PlainButton {
                    objectName: "skipButton"
                    visible: root.installState === "idle" || root.installState === "error"
                    text: "Omitir"
                    onClicked: root.model.next()
                }
            }

            Step {
                id: step2
                index: 2
                symbol: "speaker.wave.3"
                title: "Seleccionar dispositivo de audio"
                body: "Para que Pelorin procese tu audio, selecciona 'Pelorin' como dispositivo de salida en Preferencias del Sistema."

                Item {
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: detection.implicitWidth + 24
                    implicitHeight: detection.implicitHeight + 16
                    Rectangle { anchors.fill: parent; color: "transparent"; border.color: Palette.hairline }
                    Row {
                        id: detection
                        anchors.centerIn: parent
                        spacing: 8
                        SwissLED {
                            objectName: "detectionLED"
                            size: 7
                            on: root.detected
                            color: Palette.led
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        CapsLabel {
                            objectName: "detectionText"
                            size: 13
                            font.letterSpacing: 0.6
                            text: root.detected ? "Dispositivo Pelorin detectado" : "Dispositivo Pelorin no detectado"
                            color: root.detected ? Palette.led : Palette.inkFaint
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                }
                PlainButton {
                    objectName: "settingsButton"
                    icon: "gear"
                    text: "Abrir Preferencias de sonido"
                    color: Palette.inkSoft
                    framed: true
                    onClicked: root.model.openSoundSettings()
                }
                RowLayout {
                    objectName: "soundSettingsErrorRow"
                    visible: root.model ? root.model.soundSettingsError !== "" : false
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: 360
                    spacing: 6
                    SymbolIcon { name: "xmark.circle.fill"; pointSize: 13; color: Palette.danger; Layout.alignment: Qt.AlignTop }
                    Text {
                        objectName: "soundSettingsError"
                        Layout.maximumWidth: 340
                        text: root.model ? root.model.soundSettingsError : ""
                        color: Palette.danger
                        font.pixelSize: 13
                        wrapMode: Text.WordWrap
                        textFormat: Text.PlainText
                    }
                }
                PrimaryButton {
                    objectName: "deviceNextButton"
                    title: "Siguiente"; icon: "arrow.right"
                    onClicked: root.model.next()
                }
            }

            Step {
                id: step3
                index: 3
                symbol: "checkmark.circle.fill"
                title: "Todo listo"
                body: "Pelorin está funcionando. Encontrarás el ecualizador en la barra de menú."

                Item {
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: tips.implicitWidth + 32
                    implicitHeight: tips.implicitHeight + 24
                    Rectangle { anchors.fill: parent; color: "transparent"; border.color: Palette.hairline }
                    Column {
                        id: tips
                        anchors.centerIn: parent
                        spacing: 8
                        Repeater {
                            model: [
                                ["menubar.arrow.up.rectangle", "Haz clic en el ícono de la barra de menú para abrir el ecualizador"],
                                ["slider.horizontal.3", "Selecciona un preset o ajusta las bandas manualmente"],
                                ["arrow.triangle.2.circlepath", "Pelorin se ejecuta en segundo plano"]
                            ]
                            Row {
                                spacing: 0
                                Item {
                                    width: 18; height: tipText.implicitHeight
                                    SymbolIcon { name: modelData[0]; pointSize: 13; color: Palette.signal; anchors.verticalCenter: parent.verticalCenter }
                                }
                                Text { id: tipText; text: modelData[1]; color: Palette.inkSoft; font.pixelSize: 13; textFormat: Text.PlainText }
                            }
                        }
                    }
                }
                PrimaryButton {
                    objectName: "finishButton"
                    title: "Finalizar"; icon: "checkmark"
                    onClicked: root.model.finish()
                }
            }
        }
        Item { Layout.fillHeight: true }

        // Footer: back, the step bars between flexible spaces, and a clear
        // space of the back button's width at the other end.
        RowLayout {
            Layout.fillWidth: true
            spacing: 0
            PlainButton {
                objectName: "backButton"
                visible: root.step > 0
                icon: "chevron.left"
                text: "Atrás"
                Layout.alignment: Qt.AlignVCenter
                onClicked: root.model.back()
            }
            Item { Layout.fillWidth: true }
            Row {
                objectName: "stepBars"
                spacing: 6
                Layout.alignment: Qt.AlignVCenter
                Repeater {
                    model: root.totalSteps
                    Rectangle {
                        objectName: "bar" + index
                        width: index === root.step ? 16 : 7
                        height: 4
                        color: index === root.step ? Palette.signal : Palette.inkFaint
                        opacity: index === root.step ? 1 : 0.3
                    }
                }
            }
            Item { Layout.fillWidth: true }
            Item { visible: root.step > 0; Layout.preferredWidth: 50; implicitHeight: 1 }
        }
    }
}
