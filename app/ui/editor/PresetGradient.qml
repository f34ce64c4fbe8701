// A gradient preset drawn along its own start and end points, given in unit
// coordinates of the filled rectangle.
import QtQuick
import QtQuick.Shapes

Shape {
    id: shape
    property var preset
    readonly property var colors: preset ? preset.colors : []

    ShapePath {
        strokeWidth: -1
        startX: 0; startY: 0
        fillGradient: LinearGradient {
            x1: shape.preset ? shape.preset.start.x * shape.width : 0
            y1: shape.preset ? shape.preset.start.y * shape.height : 0
            x2: shape.preset ? shape.preset.end.x * shape.width : shape.width
            y2: shape.preset ? shape.preset.end.y * shape.height : shape.height
            GradientStop { position: 0; color: shape.colors.length > 0 ? shape.colors[0] : "black" }
            GradientStop { position: 1; color: shape.colors.length > 0 ? shape.colors[shape.colors.length - 1] : "black" }
        }
        PathLine { x: shape.width; y: 0 }
        PathLine { x: shape.width; y: shape.height }
        PathLine { x: 0; y: shape.height }
        PathLine { x: 0; y: 0 }
    }
}
