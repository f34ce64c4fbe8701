// The effect-unit picker, shown inline under the chain: a search field over
// the installed effects and a list of at most 120 points of matches; a click
// on a row loads that effect, and a successful load reports loaded().
import Pelorin.Kit
import Pelorin.Effects
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

Rectangle {
    id: picker
    property QtObject auHost
    property alias searchText: matches.searchText
    signal loaded()

    implicitHeight: column.implicitHeight + 12
    color: "transparent"
    border.width: UiScale.line
    border.color: Palette.hairlineStrong

    EffectPickerModel {
        id: matches
        auHost: picker.auHost
        onLoaded: picker.loaded()
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 6
        spacing: 6

        TextField {
            id: search
            objectName: "searchField"
            Layout.fillWidth: true
            color: Palette.ink
            font.pixelSize: 13
            leftPadding: 8
            rightPadding: 8
            topPadding: 6
            bottomPadding: 6
            text: matches.searchText
            onTextEdited: matches.searchText = text
            background: Rectangle { color: "transparent"; border.width: UiScale.line; border.color: Palette.hairlineStrong }
            // The hint shrinks to fit a narrow column rather than be cut.
            FitText {
                objectName: "placeholder"
                visible: search.length === 0
                x: search.leftPadding
                y: search.topPadding
                width: search.width - search.leftPadding - search.rightPadding
                height: search.height - search.topPadding - search.bottomPadding
                verticalAlignment: Text.AlignVCenter
                text: "Buscar Audio Unit…"
                font.pixelSize: 13
                color: Palette.inkFaint
            }
        }
        ListView {
            id: list
            objectName: "matchList"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 120)
            clip: true
            model: matches
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: list.contentHeight > 120 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }
            delegate: Item {
                id: entry
                required property int index
                required property string name
                required property string manufacturer
                objectName: "match_" + index
                width: list.width
                height: texts.implicitHeight + 10 + 1
                Column {
                    id: texts
                    x: 8
                    y: 5
                    width: entry.width - 16
                    spacing: 1
                    Text {
                        width: parent.width
                        text: entry.name
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: Palette.ink
                        elide: Text.ElideRight
                        // The effect's own name, of any length.
                        property bool freeText: true
                    }
                    Text {
                        width: parent.width
                        text: entry.manufacturer
                        textFormat: Text.PlainText
                        font.pixelSize: 10
                        font.bold: true
                        font.letterSpacing: 1.2
                        font.capitalization: Font.AllUppercase
                        color: Palette.inkFaint
                        elide: Text.ElideRight
                        property bool freeText: true
                    }
                }
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: UiScale.line; color: Palette.hairline }
                MouseArea { anchors.fill: parent; onClicked: matches.select(entry.index) }
            }
        }
    }
}
