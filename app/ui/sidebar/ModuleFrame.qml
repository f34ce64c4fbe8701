// The frame every control-panel module shares: a leading-aligned column,
// spacing 8, padded 10 above and below and 12 at the sides, opening with the
// module's header. What the module declares goes below the header.
import Pelorin.Kit
import QtQuick
import QtQuick.Layouts

Item {
    id: frame
    property string letter
    property string number
    property string title
    property Component trailing
    default property alias content: column.data

    implicitWidth: column.implicitWidth + 24
    implicitHeight: column.implicitHeight + 20

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 8

        SwissModuleHeader {
            objectName: "header"
            letter: frame.letter
            number: frame.number
            title: frame.title
            trailing: frame.trailing
            Layout.fillWidth: true
        }
    }
}
