// The palette as views read it, and the interface scale handed down the tree.
import Pelorin.Kit
import QtQuick
import QtTest

Item {
    id: root
    width: 200
    height: 200

    Component {
        id: treeComponent
        Item {
            property alias middle: middle
            property alias leaf: leaf
            property alias tip: tip
            Item {
                id: middle
                Item {
                    id: leaf
                    Item { id: tip }
                }
            }
        }
    }
    Component { id: swatchComponent; Rectangle { width: 20; height: 20; color: Palette.paper } }

    TestCase {
        name: "PaletteAndScale"
        when: windowShown

        function near(actual, r, g, b) {
            var c = Qt.color(actual)
            return Math.abs(c.r - r) <= 1 / 255 && Math.abs(c.g - g) <= 1 / 255 && Math.abs(c.b - b) <= 1 / 255
        }

        function cleanup() { Palette.appearanceOverride = Palette.Light }

        function test_overrideRecoloursInPlace() {
            Palette.appearanceOverride = Palette.Light
            var swatch = createTemporaryObject(swatchComponent, root)
            verify(waitForRendering(swatch, 60000), "swatch was never drawn")
            verify(near(grabImage(swatch).pixel(10, 10), 0.949, 0.937, 0.906))
            Palette.appearanceOverride = Palette.Dark
            verify(Palette.dark)
            verify(waitForRendering(swatch, 60000), "swatch was never drawn")
            verify(near(grabImage(swatch).pixel(10, 10), 0.102, 0.098, 0.086))
            compare(Palette.bandColors.length, 10)
            verify(Qt.colorEqual(Palette.bandColors[0], Palette.signal))
            verify(Qt.colorEqual(Palette.bandColor(14), Palette.bandColors[4]))
        }

        function test_uiScaleDefaultsToOne() {
            var tree = createTemporaryObject(treeComponent, root)
            compare(tree.leaf.UiScale.value, 1.0)
        }

        function test_uiScaleIsInheritedAndFollowsChanges() {
            var tree = createTemporaryObject(treeComponent, root)
            compare(tree.leaf.UiScale.value, 1.0)
            tree.middle.UiScale.value = 1.3
            compare(tree.leaf.UiScale.value, 1.3)
            compare(tree.UiScale.value, 1.0)  // only the subtree
            tree.UiScale.value = 0.9
            compare(tree.leaf.UiScale.value, 1.3)  // the nearer ancestor wins
            tree.leaf.UiScale.value = 1.6
            compare(tree.tip.UiScale.value, 1.6)  // handed down from the leaf's own value
            compare(tree.middle.UiScale.value, 1.3)  // not up
            // A reset leaf follows its ancestors again, and so does what is under it.
            tree.leaf.UiScale.value = undefined
            compare(tree.leaf.UiScale.value, 1.3)
            compare(tree.tip.UiScale.value, 1.3)
            tree.middle.UiScale.value = 1.1
            compare(tree.leaf.UiScale.value, 1.1)
        }

        function test_reparentedItemFollowsItsNewAncestor() {
            var a = createTemporaryObject(treeComponent, root)
            var b = createTemporaryObject(treeComponent, root)
            a.UiScale.value = 1.2
            b.UiScale.value = 1.5
            compare(a.leaf.UiScale.value, 1.2)
            a.leaf.parent = b.middle
            compare(a.leaf.UiScale.value, 1.5)
        }
    }
}
