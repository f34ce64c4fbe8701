#pragma once
// The recorder's save panel as a modal Qt file dialog: proposes the file
// name, lists audio files, and lets the user make folders. The result is
// the chosen file, or none when the dialog is cancelled.
#include <QString>
#include <QUrl>
#include <optional>

#include "AudioRecorder.h"

namespace pelorin::recording {

// startFolder: where the dialog opens (empty: the user's music folder, else
// the home folder).
std::optional<QUrl> runSavePanel(const SavePanelOptions& options, const QString& startFolder = {});

}  // namespace pelorin::recording
