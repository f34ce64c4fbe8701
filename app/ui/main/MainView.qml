// The main window's root view: the sidebar slot, the divider that resizes it
// in the floating window, and the main column with the mix strip slot, the
// equalizer header and the editor of the chosen mode. The same view is the
// content of the popover (260-point sidebar, 1-point divider) and of the
// floating window.
import Pelorin.Kit
import Pelorin.MainWindow
import Pelorin.Panels
import QtQuick
import QtQuick.Layouts

Rectangle {
    id: view
    property QtObject equalizer
    property QtObject analyzer
    property real sampleRate: 48000
    property MainViewSettings settings
    property bool isFloatingWindow: false
    // True when the host offers switching between popover and window.
    property bool canDetach: false
    signal detachToggled()
    // True when the host offers the status item's menu here (no tray shows
    // the item); the point is on the screen, below the menu button.
    property bool hasStatusMenu: false
    signal statusMenuRequested(real x, real y)

    property string eqMode: MainViewLayout.advanced
    // Slots the later views fill: the control panel, the mix strip and the
    // expert editor (given the equalizer and analyser as properties).
    property Component sidebar
    property Component mixStrip
    property Component expertEditor

    property var sidebarDragBase: undefined
    readonly property real storedSidebarWidth: settings ? settings.sidebarWidth : 280
    // Limited so that the main column keeps the width its widest header needs.
    readonly property real sidebarWidth: MainViewLayout.sidebarWidth(isFloatingWindow, storedSidebarWidth, width)
    readonly property real uiScale: MainViewLayout.drawnScale(settings ? settings.uiScale : 1)

    color: Palette.paper
    implicitWidth: 860
    implicitHeight: 660

    // Divider drag: in the floating window only; the base is the stored
    // width as stored when the drag began.
    function dragDivider(translation) {
        if (!isFloatingWindow || !settings) return
        if (sidebarDragBase === undefined) sidebarDragBase = MainViewLayout.dragBase(settings.sidebarWidth)
        settings.sidebarWidth = MainViewLayout.dragged(sidebarDragBase, translation, width)
    }
    function endDividerDrag() { sidebarDragBase = undefined }

    ZoomKeyMonitor {
        settings: view.settings
        active: view.visible && view.Window.window !== null && view.Window.window.visible
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            id: sidebarSlot
            objectName: "sidebar"
            Layout.preferredWidth: view.sidebarWidth
            Layout.fillHeight: true
            Loader {
                anchors.fill: parent
                sourceComponent: view.sidebar
                UiScale.value: view.uiScale
            }
        }

        Item {
            id: divider
            objectName: "divider"
            Layout.preferredWidth: MainViewLayout.dividerWidth(view.isFloatingWindow)
            Layout.fillHeight: true
            Rectangle {
                x: (parent.width - 1) / 2
                width: 1
                height: parent.height
                color: Palette.hairline
            }
            MouseArea {
                id: dividerArea
                objectName: "dividerArea"
                anchors.fill: parent
                hoverEnabled: view.isFloatingWindow
                cursorShape: view.isFloatingWindow ? Qt.SplitHCursor : Qt.ArrowCursor
                property real pressX: 0
                property real pressY: 0
                property bool dragging: false
                // Scene coordinates: the strip itself moves while the sidebar follows.
                onPressed: (mouse) => {
                    const p = mapToItem(null, mouse.x, mouse.y)
                    pressX = p.x; pressY = p.y; dragging = false
                }
                onPositionChanged: (mouse) => {
                    if (!pressed) return
                    const p = mapToItem(null, mouse.x, mouse.y)
                    if (!dragging && Math.hypot(p.x - pressX, p.y - pressY) < 1) return
                    dragging = true
                    view.dragDivider(p.x - pressX)
                }
                onReleased: { dragging = false; view.endDividerDrag() }
                onCanceled: { dragging = false; view.endDividerDrag() }
            }
        }

        ColumnLayout {
            objectName: "mainColumn"
            spacing: 0
            Layout.fillWidth: true
            Layout.fillHeight: true

            Item {
                objectName: "mixStrip"
                Layout.fillWidth: true
                Layout.preferredHeight: 30
                Loader {
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    sourceComponent: view.mixStrip
                }
            }
            SwissDivider { }
            EqualizerHeader {
                objectName: "header"
                Layout.fillWidth: true
                Layout.preferredHeight: 44
                equalizer: view.equalizer
                mode: view.eqMode
                floatingWindow: view.isFloatingWindow
                canDetach: view.canDetach
                statusMenu: view.hasStatusMenu
                onModeActivated: (mode) => view.eqMode = mode
                onDetachToggled: view.detachToggled()
                onStatusMenuRequested: (x, y) => view.statusMenuRequested(x, y)
            }
            SwissDivider { }
            Loader {
                id: editor
                objectName: "editor"
                Layout.fillWidth: true
                Layout.fillHeight: true
                sourceComponent: view.eqMode === MainViewLayout.basic ? basicEditor
                               : view.eqMode === MainViewLayout.expert ? expertSlot : advancedEditor
                // A change of mode fades the new editor in, 0.15 s ease-in-out.
                onLoaded: fadeIn.restart()
                NumberAnimation {
                    id: fadeIn
                    target: editor
                    property: "opacity"
                    from: 0
                    to: 1
                    duration: 150
                    easing.type: Easing.InOutQuad
                }
            }
        }
    }

    Component {
        id: basicEditor
        BasicEqualizerView { equalizer: view.equalizer }
    }
    Component {
        id: advancedEditor
        ColumnLayout {
            objectName: "advancedEditor"
            spacing: 0
            SpectrumPane {
                objectName: "spectrum"
                analyzer: view.analyzer
                sampleRate: view.sampleRate
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 120
            }
            SwissDivider { }
            EqualizerView {
                equalizer: view.equalizer
                Layout.fillWidth: true
                Layout.fillHeight: false
            }
        }
    }
    Component {
        id: expertSlot
        Loader {
            objectName: "expertEditor"
            sourceComponent: view.expertEditor
            onLoaded: {
                if (item.hasOwnProperty("equalizer")) item.equalizer = view.equalizer
                if (item.hasOwnProperty("analyzer")) item.analyzer = view.analyzer
                if (item.hasOwnProperty("sampleRate")) item.sampleRate = Qt.binding(() => view.sampleRate)
            }
        }
    }
}
