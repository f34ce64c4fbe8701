/*
 * Builds the dialog on the stack and blocks in its event loop until the user answers, then passes
 * on the first chosen URL if it is a local file.
 */
#include "SavePanel.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

namespace pelorin::recording {

std::optional<QUrl> runSavePanel(const SavePanelOptions& options, const QString& startFolder) {
  QString folder = startFolder;
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
  // Applies to a folder given by the caller too: one that no longer exists falls back to home, not
  // to the music folder.
  if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
  QFileDialog dialog(nullptr, QString(), folder);
  dialog.setObjectName(QStringLiteral("recordingSavePanel"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // The desktop's own dialog cannot be driven in tests and differs between
  // desktops; Qt's dialog behaves the same everywhere.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  // Qt's read-only mode takes away the making of folders, and renaming and deleting with it.
  dialog.setOption(QFileDialog::ReadOnly, !options.canCreateDirectories);
  dialog.setNameFilters(options.nameFilters);
  dialog.selectFile(options.proposedFileName);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QList<QUrl> chosen = dialog.selectedUrls();
  if (chosen.isEmpty() || !chosen.front().isLocalFile()) return std::nullopt;
  return chosen.front();
}

}  // namespace pelorin::recording
