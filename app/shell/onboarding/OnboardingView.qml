// The four onboarding steps: welcome, driver install, device selection and
// summary, with the step counter, the back button and the step bars.
import QtQuick

Rectangle {
    id: root
    property QtObject model
    readonly property int step: model ? model.currentStep : 0
    readonly property color paper: "#f4f1ea"
    readonly property color ink: "#1a1a1a"
    readonly property color inkSoft: "#4a4a4a"
    readonly property color inkFaint: "#8a8a8a"
    readonly property color signal: "#e0452b"
    readonly property color led: "#2e9e4f"
    readonly property color hairline: "#d8d3c8"

    width: 520
    height: 480
    color: paper

    component PrimaryButton: Rectangle {
        property alias text: label.text
        signal clicked()
        width: 220; height: 36; radius: 4
        color: root.ink
        Text { id: label; anchors.centerIn: parent; color: "white"; font.bold: true; font.pixelSize: 13; textFormat: Text.PlainText }
        MouseArea { anchors.fill: parent; onClicked: parent.clicked() }
    }
    component PlainButton: Text {
        signal clicked()
        color: root.inkFaint
        font.bold: true
        font.pixelSize: 13
        font.capitalization: Font.AllUppercase
        font.letterSpacing: 0.6
        textFormat: Text.PlainText
        MouseArea { anchors.fill: parent; onClicked: parent.clicked() }
    }
    component Body: Text {
        width: 360
        anchors.horizontalCenter: parent.horizontalCenter
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        color: root.inkSoft
        font.pixelSize: 14
        lineHeight: 1.2
        textFormat: Text.PlainText
    }
    component Title: Text {
        anchors.horizontalCenter: parent.horizontalCenter
        color: root.ink
        font.bold: true
        font.pixelSize: 20
        textFormat: Text.PlainText
    }

    Column {
        id: content
        objectName: "step" + root.step
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -20
        width: parent.width - 80
        spacing: 12

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            Text { text: ("0" + (root.step + 1)).slice(-2); color: root.signal; font.bold: true; font.family: "monospace"; font.pixelSize: 13 }
            Rectangle { width: 24; height: 1; color: root.hairline; anchors.verticalCenter: parent.verticalCenter }
            Text { text: "04"; color: root.inkFaint; font.bold: true; font.family: "monospace"; font.pixelSize: 13 }
        }

        // Step 0: welcome
        Column {
            visible: root.step === 0
            width: parent.width; spacing: 12
            Title { text: "Bienvenido a Pelorin" }
            Text { anchors.horizontalCenter: parent.horizontalCenter; text: "Ecualizador de audio para todo el sistema"; font.bold: true; font.pixelSize: 13; font.capitalization: Font.AllUppercase; font.letterSpacing: 1.56; color: root.inkSoft }
            Body { text: "Pelorin intercepta el audio de tu Mac y lo procesa con un ecualizador profesional en tiempo real." }
            PrimaryButton { objectName: "startButton"; anchors.horizontalCenter: parent.horizontalCenter; text: "Comenzar"; onClicked: root.model.next() }
        }

        // Step 1: driver install
        Column {
            visible: root.step === 1
            width: parent.width; spacing: 12
            Title { text: "Instalar driver de audio" }
            Body { text: "Pelorin necesita instalar un driver de audio virtual para interceptar el sonido del sistema. Se te pedirá tu contraseña de administrador." }
            Text {
                objectName: "installError"
                visible: root.model && root.model.installState === "error"
                width: 360; anchors.horizontalCenter: parent.horizontalCenter
                horizontalAlignment: Text.AlignHCenter; wrapMode: Text.WordWrap
                text: root.model ? root.model.installError : ""; color: root.signal; font.pixelSize: 13
                textFormat: Text.PlainText
            }
            PrimaryButton {
                objectName: "installButton"
                visible: root.model && (root.model.installState === "idle" || root.model.installState === "error")
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.model && root.model.installState === "error" ? "Reintentar" : "Instalar driver"
                onClicked: root.model.installDriver()
            }
            Text {
                visible: root.model && root.model.installState === "installing"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Instalando driver…"; color: root.inkFaint; font.family: "monospace"; font.pixelSize: 13
            }
            Text {
                visible: root.model && root.model.installState === "success"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Driver instalado correctamente"; color: root.led; font.pixelSize: 13
            }
            PrimaryButton {
                visible: root.model && root.model.installState === "success"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Siguiente"; onClicked: root.model.next()
            }
            PlainButton {
                objectName: "skipButton"
                visible: root.model && (root.model.installState === "idle" || root.model.installState === "error")
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Omitir"; onClicked: root.model.next()
            }
        }

        // Step 2: device
        Column {
            visible: root.step === 2
            width: parent.width; spacing: 12
            Title { text: "Seleccionar dispositivo de audio" }
            Body { text: "Para que Pelorin procese tu audio, selecciona 'Pelorin' como dispositivo de salida en Preferencias del Sistema." }
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: detection.width + 40; height: 32
                color: "transparent"; border.color: root.hairline
                Row {
                    id: detection
                    anchors.centerIn: parent; spacing: 8
                    Rectangle { width: 7; height: 7; radius: 3.5; anchors.verticalCenter: parent.verticalCenter
                                color: root.model && root.model.isDeviceDetected ? root.led : root.hairline }
                    Text {
                        objectName: "detectionText"
                        text: root.model && root.model.isDeviceDetected ? "Dispositivo Pelorin detectado" : "Dispositivo Pelorin no detectado"
                        color: root.model && root.model.isDeviceDetected ? root.led : root.inkFaint
                        font.bold: true; font.pixelSize: 13; font.capitalization: Font.AllUppercase; font.letterSpacing: 0.6
                    }
                }
            }
            PlainButton { anchors.horizontalCenter: parent.horizontalCenter; color: root.inkSoft; text: "Abrir Preferencias de sonido"; onClicked: root.model.openSoundSettings() }
            PrimaryButton { anchors.horizontalCenter: parent.horizontalCenter; text: "Siguiente"; onClicked: root.model.next() }
        }

        // Step 3: summary
        Column {
            visible: root.step === 3
            width: parent.width; spacing: 12
            Title { text: "Todo listo" }
            Body { text: "Pelorin está funcionando. Encontrarás el ecualizador en la barra de menú." }
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 400; height: tips.height + 24
                color: "transparent"; border.color: root.hairline
                Column {
                    id: tips
                    anchors.centerIn: parent; spacing: 8
                    Repeater {
                        model: ["Haz clic en el ícono de la barra de menú para abrir el ecualizador",
                                "Selecciona un preset o ajusta las bandas manualmente",
                                "Pelorin se ejecuta en segundo plano"]
                        Text { text: "• " + modelData; color: root.inkSoft; font.pixelSize: 13 }
                    }
                }
            }
            PrimaryButton { objectName: "finishButton"; anchors.horizontalCenter: parent.horizontalCenter; text: "Finalizar"; onClicked: root.model.finish() }
        }
    }

    // Footer: back button and step bars.
    Item {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; leftMargin: 40; rightMargin: 40; bottomMargin: 24 }
        height: 20
        PlainButton {
            objectName: "backButton"
            visible: root.step > 0
            anchors.left: parent.left; anchors.verticalCenter: parent.verticalCenter
            text: "‹ Atrás"; onClicked: root.model.back()
        }
        Row {
            anchors.centerIn: parent; spacing: 6
            Repeater {
                model: 4
                Rectangle {
                    width: index === root.step ? 16 : 7; height: 4
                    color: index === root.step ? root.signal : root.inkFaint
                    opacity: index === root.step ? 1 : 0.3
                }
            }
        }
    }
}
