/*
 * Asks for paths through modal Qt file dialogs. Each chooser builds a fresh dialog that opens in
 * the folder resolved by folder(), sets its mode and filter, and hands it to run(), which blocks
 * until the user answers and turns the answer into a path or none.
 */
#include "StemStudioDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

namespace pelorin::ui::stems {

namespace {

std::optional<std::filesystem::path> run(QFileDialog& dialog) {
  // The desktop's own dialog cannot be driven in tests and differs between
  // desktops; Qt's dialog behaves the same everywhere.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QList<QUrl> chosen = dialog.selectedUrls();
  // A chosen URL that is not a local file has no path to return, so it counts as no choice.
  if (chosen.isEmpty() || !chosen.front().isLocalFile()) return std::nullopt;
  return std::filesystem::path(chosen.front().toLocalFile().toStdString());
}

}  // namespace

QString FileDialogs::folder() const {
  QString folder = startFolder_;
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
  // Covers the music folder too, since its standard location can be reported without existing on
  // disk.
  if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
  return folder;
}

std::optional<std::filesystem::path> FileDialogs::chooseSong() {
  QFileDialog dialog(nullptr, QStringLiteral("Importar audio"), folder());
  dialog.setObjectName(QStringLiteral("stemStudioImporter"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters({QString::fromLatin1(kSongFilter)});
  return run(dialog);
}

std::optional<std::filesystem::path> FileDialogs::chooseDestination(const QString& proposedName) {
  QFileDialog dialog(nullptr, QString(), folder());
  dialog.setObjectName(QStringLiteral("stemStudioSavePanel"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters({QString::fromLatin1(kWavFilter)});
  // A name typed without an extension gets this one: "mix" comes back as "mix.wav".
  dialog.setDefaultSuffix(QStringLiteral("wav"));
  dialog.selectFile(proposedName);
  return run(dialog);
}

}  // namespace pelorin::ui::stems
