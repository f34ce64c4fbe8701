#pragma once
// How the recording panel names screen sources: the label of the selected
// source and the entries of the source menu (displays, then, when there are
// any, a divider and the windows).
#include <QString>
#include <QVariantList>
#include <optional>
#include <vector>

#include "ScreenRecordingSource.h"

namespace pelorin::ui::recording {

// "Pantalla <id>" for a display; for a window its application's name, " - "
// and its title, or the title alone when the application has no name.
QString windowLabel(const capture::Window& window);
QString sourceLabel(const std::optional<pelorin::recording::ScreenRecordingSource>& source);

struct SourceMenuEntry {
  bool divider = false;
  QString title;
  std::optional<pelorin::recording::ScreenRecordingSource> source;  // none for the divider
};

std::vector<SourceMenuEntry> sourceMenu(const std::vector<capture::Display>& displays,
                                        const std::vector<capture::Window>& windows);

}  // namespace pelorin::ui::recording
