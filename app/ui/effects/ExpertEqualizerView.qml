// The expert equalizer: a header with the title, the global gain and the
// add button; the graph (grid, live spectrum, response curve, one node per
// band, axis labels) where nodes are dragged, double-tapped and given a
// filter type or removed from their menu; and a strip of band cells that
// toggle a band's bypass.
import Pelorin.Kit
import Pelorin.Effects
import Pelorin.Panels
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

ColumnLayout {
    id: view
    property QtObject equalizer
    property QtObject analyzer
    property real sampleRate: 48000
    // -1: none.
    property int draggedBandIndex: -1
    property int hoveredBandIndex: -1
    property real minFreq: 20
    property real maxFreq: 20000
    property real minGain: -24
    property real maxGain: 24
    property var gridFrequencies: [20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000]
    property var gridGainValues: [-24, -18, -12, -6, 0, 6, 12, 18, 24]
    readonly property real globalGain: equalizer ? equalizer.globalGain : 0

    function isActive(index) { return index >= 0 && (draggedBandIndex === index || hoveredBandIndex === index) }

    spacing: 0
    implicitWidth: 600
    implicitHeight: 420

    EqualizerBandModel { id: bandModel; equalizer: view.equalizer }
    ExpertEqualizerController {
        id: eqController
        equalizer: view.equalizer
        minFreq: view.minFreq
        maxFreq: view.maxFreq
        minGain: view.minGain
        maxGain: view.maxGain
    }

    // --- header ---------------------------------------------------------------
    Rectangle {
        objectName: "header"
        Layout.fillWidth: true
        implicitHeight: headerRow.implicitHeight + 16
        color: Palette.surface
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Palette.hairline }

        RowLayout {
            id: headerRow
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            anchors.topMargin: 8
            anchors.bottomMargin: 8
            spacing: 10

            // The captions shrink (to 75 %) before the slider or the button
            // give way; the main column is never narrower than they need.
            // What one line needs with both captions at their smallest: the
            // gain caption wraps only where even that is not there.
            readonly property real oneLineMinimum: titleText.shrunkWidth + 8 + gainLabel.shrunkWidth + 6 + 100 + 6 + 64
                                                   + addBand.implicitWidth + 3 * spacing
            CapsLabel { id: titleText; objectName: "title"; text: "Ecualizador experto"; size: 13; color: Palette.ink }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
            RowLayout {
                spacing: 6
                Layout.fillWidth: true
                Layout.maximumWidth: implicitWidth
                CapsLabel {
                    id: gainLabel
                    objectName: "gainLabel"
                    text: "Ganancia global"
                    size: 12
                    color: Palette.inkSoft
                    wraps: headerRow.width < headerRow.oneLineMinimum
                }
                TintedSlider {
                    id: gainSlider
                    objectName: "globalGainSlider"
                    from: -12
                    to: 12
                    stepSize: 0.5
                    snapMode: Slider.SnapAlways
                    value: view.globalGain
                    onMoved: if (view.equalizer) view.equalizer.globalGain = value
                    Layout.preferredWidth: 100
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
                    Layout.minimumWidth: 64
                }
            }
            Rectangle {
                id: addBand
                objectName: "addBandButton"
                color: Palette.chipBackground
                implicitWidth: addRow.implicitWidth + 20
                implicitHeight: addRow.implicitHeight + 12
                Row {
                    id: addRow
                    anchors.centerIn: parent
                    spacing: 4
                    SymbolIcon {
                        name: "plus"; pointSize: 12; weight: Font.Bold; color: Palette.chipInk
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        text: "Banda"
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        font.bold: true
                        font.letterSpacing: 0.8
                        font.capitalization: Font.AllUppercase
                        color: Palette.chipInk
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                MouseArea { anchors.fill: parent; onClicked: eqController.addBand() }
            }
        }
    }

    // --- graph ----------------------------------------------------------------
    Item {
        id: graphItem
        objectName: "graph"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: 120
        clip: true

        ExpertGraphCanvas {
            objectName: "graphBack"
            anchors.fill: parent
            equalizer: view.equalizer
            analyzer: view.analyzer
            sampleRate: view.sampleRate
            minFreq: view.minFreq; maxFreq: view.maxFreq; minGain: view.minGain; maxGain: view.maxGain
            gridFrequencies: view.gridFrequencies
            gridGainValues: view.gridGainValues
        }
        MouseArea {
            objectName: "graphArea"
            anchors.fill: parent
            onDoubleClicked: (mouse) => eqController.addBandAt(mouse.x, mouse.y, graphItem.width, graphItem.height)
        }
        Repeater {
            objectName: "nodes"
            model: bandModel
            ExpertBandNode {
                graph: graphItem
                controller: eqController
                bandIndex: model.bandIndex
                frequency: model.frequency
                gain: model.gain
                globalGain: view.globalGain
                bandColor: Palette.bandColor(model.bandIndex)
                active: view.isActive(model.bandIndex)
                onHoverChanged: (inside) => {
                    if (inside) view.hoveredBandIndex = bandIndex
                    else if (view.hoveredBandIndex === bandIndex) view.hoveredBandIndex = -1
                }
                onDragChanged: (dragging) => view.draggedBandIndex = dragging ? bandIndex : -1
                onMenuRequested: { nodeMenu.bandIndex = bandIndex; nodeMenu.popup() }
            }
        }
        ExpertGraphCanvas {
            objectName: "graphLabels"
            anchors.fill: parent
            labelsLayer: true
            minFreq: view.minFreq; maxFreq: view.maxFreq; minGain: view.minGain; maxGain: view.maxGain
            gridFrequencies: view.gridFrequencies
            gridGainValues: view.gridGainValues
        }
    }

    // --- band strip -----------------------------------------------------------
    Rectangle {
        objectName: "bandStrip"
        Layout.fillWidth: true
        implicitHeight: cells.implicitHeight + 12
        color: Palette.surface
        Rectangle { width: parent.width; height: 1; color: Palette.hairline }
        Flickable {
            anchors.fill: parent
            contentWidth: cells.implicitWidth + 20
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Row {
                id: cells
                x: 10
                y: 6
                spacing: 4
                Repeater {
                    objectName: "cells"
                    model: bandModel
                    ExpertBandCell {
                        controller: eqController
                        bandIndex: model.bandIndex
                        frequency: model.frequency
                        gain: model.gain
                        filterType: model.filterType
                        bypass: model.bypass
                        bandColor: Palette.bandColor(model.bandIndex)
                        active: view.isActive(model.bandIndex)
                    }
                }
            }
        }
    }

    KitMenu {
        id: nodeMenu
        objectName: "nodeMenu"
        property int bandIndex: -1
        KitMenuItem { title: eqController.filterTypeNames[0]; onTriggered: eqController.setFilterType(nodeMenu.bandIndex, 0) }
        KitMenuItem { title: eqController.filterTypeNames[1]; onTriggered: eqController.setFilterType(nodeMenu.bandIndex, 1) }
        KitMenuItem { title: eqController.filterTypeNames[2]; onTriggered: eqController.setFilterType(nodeMenu.bandIndex, 2) }
        KitMenuItem { title: eqController.filterTypeNames[3]; onTriggered: eqController.setFilterType(nodeMenu.bandIndex, 3) }
        KitMenuItem { title: eqController.filterTypeNames[4]; onTriggered: eqController.setFilterType(nodeMenu.bandIndex, 4) }
        KitMenuItem { title: eqController.filterTypeNames[5]; onTriggered: eqController.setFilterType(nodeMenu.bandIndex, 5) }
        KitMenuItem { title: eqController.filterTypeNames[6]; onTriggered: eqController.setFilterType(nodeMenu.bandIndex, 6) }
        MenuSeparator {
            topPadding: 4
            bottomPadding: 4
            contentItem: Rectangle { implicitHeight: 1; color: Palette.hairline }
        }
        KitMenuItem {
            objectName: "removeBandItem"
            title: "Eliminar banda"
            destructive: true
            onTriggered: eqController.removeBand(nodeMenu.bandIndex)
        }
    }
}
