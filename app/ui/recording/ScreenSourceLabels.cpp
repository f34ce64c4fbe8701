/*
 * Builds the texts and the menu entries under which screen sources appear, from the capture lists
 * passed in. The selected source's label and the menu use the same two label helpers, so a source
 * reads the same in both places.
 */
#include "ScreenSourceLabels.h"

namespace pelorin::ui::recording {

using pelorin::recording::ScreenRecordingSource;

namespace {
QString displayLabel(const capture::Display& display) {
  return QStringLiteral("Pantalla ") + QString::number(display.displayID);
}
}  // namespace

QString windowLabel(const capture::Window& window) {
  // A window without a title counts as having an empty one; with no application name either, the
  // label is empty.
  const QString title = QString::fromStdString(window.title.value_or(std::string()));
  if (window.owningApplication && !window.owningApplication->applicationName.empty())
    return QString::fromStdString(window.owningApplication->applicationName) + QStringLiteral(" - ") + title;
  return title;
}

QString sourceLabel(const std::optional<ScreenRecordingSource>& source) {
  if (!source) return QStringLiteral("Seleccionar fuente");
  return source->isDisplay() ? displayLabel(source->displayValue()) : windowLabel(source->windowValue());
}

std::vector<SourceMenuEntry> sourceMenu(const std::vector<capture::Display>& displays,
                                        const std::vector<capture::Window>& windows) {
  std::vector<SourceMenuEntry> entries;
  for (const capture::Display& d : displays)
    entries.push_back({false, displayLabel(d), ScreenRecordingSource::display(d)});
  // The divider takes up an index of its own: 2 displays and 3 windows give 6 entries, with the
  // divider at 2 and the windows at 3 to 5. Without windows there is no divider.
  if (!windows.empty()) {
    entries.push_back({true, QString(), std::nullopt});
    for (const capture::Window& w : windows) entries.push_back({false, windowLabel(w), ScreenRecordingSource::window(w)});
  }
  return entries;
}

}  // namespace pelorin::ui::recording
