// A pop-up menu in the kit's look: a surface-coloured list with a strong
// hairline, its items (KitMenuItem) in the kit's type. openUnder(item) drops
// it below the item that opened it, at least as wide as that item and no
// taller than the window leaves below it (or above, where more room is);
// a longer list scrolls in place, starting at `shownIndex`.
import Pelorin.Kit
import QtQuick
import QtQuick.Controls.Basic

Menu {
    id: menu
    // The item to bring into view when the menu opens (-1: the first).
    property int shownIndex: -1
    // Room kept between the menu and the window's edges.
    readonly property real edgeMargin: 6
    // Below this much room under the label the menu opens upwards, when
    // there is more room above.
    readonly property real leastRoom: 120

    function openUnder(item) {
        // Measured in the window, where the menu is drawn unscaled.
        const topLeft = item.mapToItem(null, 0, 0)
        const bottomRight = item.mapToItem(null, item.width, item.height)
        const windowHeight = item.Window.window ? item.Window.window.height : bottomRight.y + implicitHeight + edgeMargin
        const below = windowHeight - bottomRight.y - edgeMargin
        const above = topLeft.y - edgeMargin
        const downwards = below >= Math.min(implicitHeight, leastRoom) || below >= above
        menu.width = Math.max(implicitWidth, bottomRight.x - topLeft.x)
        menu.height = Math.min(implicitHeight, downwards ? below : above)
        const at = menu.parent.mapFromItem(null, topLeft.x, downwards ? bottomRight.y : topLeft.y - menu.height)
        menu.popup(at.x, at.y)
    }

    margins: 0
    overlap: 0
    topPadding: 4
    bottomPadding: 4
    leftPadding: 0
    rightPadding: 0
    delegate: KitMenuItem { }

    onOpened: if (shownIndex >= 0) list.positionViewAtIndex(shownIndex, ListView.Center)

    background: Rectangle {
        implicitWidth: 180
        color: Palette.surface
        border.width: UiScale.line
        border.color: Palette.hairlineStrong
    }
    contentItem: ListView {
        id: list
        objectName: "menuList"
        implicitHeight: contentHeight
        model: menu.contentModel
        interactive: contentHeight > height
        clip: true
        currentIndex: menu.currentIndex
        boundsBehavior: Flickable.StopAtBounds
        ScrollIndicator.vertical: ScrollIndicator {
            contentItem: Rectangle {
                implicitWidth: 3
                color: Palette.hairlineStrong
            }
        }
    }
}
