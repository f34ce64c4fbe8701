#pragma once
// The editor's file dialogs and the reveal of a finished export. Each is a
// replaceable function so the editor can be driven without a desktop; the
// defaults are Qt's own modal file dialogs, which behave the same on every
// desktop and can be scripted in tests by their object names.
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace pelorin::editor {

struct EditorDialogs {
  // Movies to add as clips, in the dialog's order; empty when cancelled.
  std::function<QList<QUrl>()> chooseMovies;
  // Pictures to add as overlays; empty when cancelled.
  std::function<QList<QUrl>()> chooseImages;
  // One picture for the background; none when cancelled.
  std::function<std::optional<QUrl>()> chooseBackgroundImage;
  // Why a chosen file cannot be exported to (one of the export's sources, a
  // file another export is writing), or none when it can.
  using ExportRefusal = std::function<std::optional<QString>(const QString& path)>;
  // Where to export, proposing `fileName`; none when cancelled. The standard
  // dialog offers only MPEG-4 movies, says at once why a refused file cannot
  // be taken (and stays open), and asks before replacing a file.
  std::function<std::optional<QUrl>(const QString& fileName, const ExportRefusal& refusal)> chooseExportFile;
  // Shows the finished file in the file manager.
  std::function<void(const QUrl&)> reveal;

  static EditorDialogs standard();
};

// The current local time as "yyyy-MM-dd_HH-mm-ss".
QString exportDateStamp();

// The movie file for a path chosen in the export dialog: exports are MPEG-4
// movies only, so ".mp4" is appended to a name that does not end in it
// ("logo.png" becomes "logo.png.mp4").
QString movieFilePath(const QString& chosen);

}  // namespace pelorin::editor
