/*
 * Runs a blocking file dialog and returns one local file, or nullopt for any other outcome.
 */
#include "OpenVideoPanel.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

namespace pelorin::ui::recording {

std::optional<QUrl> runOpenVideoPanel() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
  // The empty test is needed because QDir treats an empty path as the current directory, which
  // exists.
  if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
  QFileDialog dialog(nullptr, QStringLiteral("Selecciona un video para editar"), folder);
  dialog.setObjectName(QStringLiteral("videoOpenPanel"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setNameFilters({QStringLiteral("Videos (*.mp4 *.m4v *.mov *.qt *.mkv *.webm *.avi)")});
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QList<QUrl> chosen = dialog.selectedUrls();
  // Accepting is not enough: a selection without a local path counts as no choice.
  if (chosen.isEmpty() || !chosen.front().isLocalFile()) return std::nullopt;
  return chosen.front();
}

}  // namespace pelorin::ui::recording
