// A grid whose items stand on one row while they fit and on more rows when
// they do not: the user binds `fits` (do the items fit on one row at the
// width the grid has?) and places the items by `oneRow`, keeping each row's
// items no wider than the narrowest width the column can have. `oneRow` follows
// `fits` once the layout pass that changed the width is over: a layout does
// not take changes of its items' places made during its own pass.
import QtQuick
import QtQuick.Layouts

GridLayout {
    id: grid
    property bool fits: true
    property bool oneRow: true

    // A timer of its own rather than a deferred call: it goes with the grid,
    // so a row removed in the meantime is never touched afterwards.
    Timer {
        id: settler
        interval: 0
        onTriggered: grid.oneRow = grid.fits
    }
    onFitsChanged: settler.restart()
    Component.onCompleted: oneRow = fits

    Layout.fillWidth: true
    // Its width is what the column offers, never widened to fit its one-row
    // layout (that would make the row always fit); nor, without a child that
    // fills, held to its own width.
    Layout.minimumWidth: 0
    Layout.maximumWidth: Infinity
}
