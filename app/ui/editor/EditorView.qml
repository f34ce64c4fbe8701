// The editor window's whole content: the preview, the playback bar and the
// timeline strip on the left; the settings sidebar and the export area in a
// 300-point column on the right.
import Pelorin.Kit
import QtQuick
import QtQuick.Layouts
import Pelorin.Editor

Rectangle {
    id: root
    required property EditorViewModel editor

    color: Palette.paper
    implicitWidth: 1100
    implicitHeight: 700

    Component.onCompleted: editor.loadInitialVideo()

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            spacing: 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: 900 - 301

            PreviewCanvas {
                objectName: "previewCanvas"
                editor: root.editor
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
            SwissDivider { Layout.fillWidth: true }
            PlaybackBar {
                objectName: "playbackBar"
                player: root.editor.player
                compositionVersion: root.editor.compositionVersion
                Layout.fillWidth: true
                Layout.preferredHeight: 44
            }
            SwissDivider { Layout.fillWidth: true }
            TimelineStrip {
                objectName: "timelineStrip"
                timeline: root.editor.timeline
                player: root.editor.player
                compositionVersion: root.editor.compositionVersion
                Layout.fillWidth: true
                Layout.preferredHeight: 80
                onTrimChanged: root.editor.refreshPreview()
                onAddClip: root.editor.addClips()
                onDeleteClip: clipId => root.editor.deleteClip(clipId)
            }
        }
        SwissDivider {
            vertical: true
            Layout.fillHeight: true
        }
        Rectangle {
            color: Palette.surface
            Layout.preferredWidth: 300
            Layout.fillHeight: true

            ColumnLayout {
                anchors.fill: parent
                spacing: 0
                SettingsSidebar {
                    objectName: "settingsSidebar"
                    editor: root.editor
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                }
                SwissDivider { Layout.fillWidth: true }
                ExportArea {
                    objectName: "exportArea"
                    editor: root.editor
                    Layout.fillWidth: true
                }
            }
        }
    }
}
