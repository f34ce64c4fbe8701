// One unit of the effect chain: lit indicator while active, name and maker
// (a click opens the unit's interface), the ON/OFF bypass button and the
// remove button.
import Pelorin.Kit
import Pelorin.Effects
import QtQuick
import QtQuick.Layouts

Rectangle {
    id: row
    required property int index
    required property string name
    required property string manufacturer
    required property bool bypass
    signal openRequested()
    signal bypassRequested()
    signal removeRequested()

    objectName: "unitRow_" + index
    implicitHeight: content.implicitHeight + 12
    color: "transparent"
    border.width: UiScale.line
    border.color: Palette.hairline

    // The name and maker stand beside the buttons while they fit there
    // whole; in a narrow column the buttons move under them, against the
    // trailing edge, so the name reads before it is cut.
    WrapGrid {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        fits: 6 + Math.max(nameMetrics.advanceWidth, makerMetrics.advanceWidth) + 1
              + bypassButton.implicitWidth + removeButton.implicitWidth + 3 * columnSpacing <= width
        columns: 4
        columnSpacing: 8
        rowSpacing: 6

        SwissLED {
            objectName: "indicator"; size: 6; color: Palette.signal; on: !row.bypass
            Layout.row: 0
            Layout.column: 0
            Layout.alignment: Qt.AlignVCenter
        }
        Item {
            objectName: "nameButton"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.row: 0
            Layout.column: 1
            Layout.columnSpan: content.oneRow ? 1 : 3
            Layout.alignment: Qt.AlignVCenter
            implicitHeight: nameText.implicitHeight + 1 + makerText.implicitHeight
            Text {
                id: nameText
                objectName: "name"
                width: parent.width
                text: row.name
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: row.bypass ? Palette.inkFaint : Palette.ink
                elide: Text.ElideRight
                // The unit's own name, of any length.
                property bool freeText: true
            }
            Text {
                id: makerText
                objectName: "manufacturer"
                y: nameText.implicitHeight + 1
                width: parent.width
                text: row.manufacturer
                textFormat: Text.PlainText
                font.pixelSize: 10
                font.bold: true
                font.letterSpacing: 1.2
                font.capitalization: Font.AllUppercase
                color: Palette.inkFaint
                elide: Text.ElideRight
                property bool freeText: true
            }
            MouseArea { anchors.fill: parent; onClicked: row.openRequested() }
            TextMetrics { id: nameMetrics; font: nameText.font; text: nameText.text }
            TextMetrics { id: makerMetrics; font: makerText.font; text: makerText.text.toUpperCase() }
        }
        Rectangle {
            id: bypassButton
            objectName: "bypassButton"
            Layout.row: content.oneRow ? 0 : 1
            Layout.column: 2
            Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
            implicitWidth: bypassText.implicitWidth + 12
            implicitHeight: bypassText.implicitHeight + 6
            color: row.bypass ? "transparent" : Palette.signal
            border.width: row.bypass ? UiScale.line : 0
            border.color: Palette.hairlineStrong
            Text {
                id: bypassText
                anchors.centerIn: parent
                text: row.bypass ? "OFF" : "ON"
                textFormat: Text.PlainText
                font.family: KitFonts.mono
                font.pixelSize: 11
                font.bold: true
                color: row.bypass ? Palette.inkSoft : Palette.chipInk
            }
            MouseArea { anchors.fill: parent; onClicked: row.bypassRequested() }
        }
        Rectangle {
            id: removeButton
            objectName: "removeButton"
            Layout.row: content.oneRow ? 0 : 1
            Layout.column: 3
            Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
            implicitWidth: 18
            implicitHeight: 18
            color: "transparent"
            border.width: UiScale.line
            border.color: Palette.hairlineStrong
            SymbolIcon { anchors.centerIn: parent; name: "minus"; pointSize: 12; weight: Font.Bold; color: Palette.danger }
            MouseArea { anchors.fill: parent; onClicked: row.removeRequested() }
        }
    }
}
