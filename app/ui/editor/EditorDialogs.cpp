/*
 * Builds the editor's default dialogs from Qt's own widgets and hands them out as functions in one
 * struct. The three open dialogs share runOpen(), while the export dialog runs a loop that
 * completes the chosen name, asks the caller's refusal check and then confirms a replacement,
 * until a file is accepted or the user cancels. All of them block in exec(), so they need a
 * running QApplication and belong on its GUI thread. Object names are set on dialogs and buttons
 * so that tests can find them.
 */
#include "EditorDialogs.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>

#include "FileManagerReveal.h"

namespace pelorin::editor {
namespace {

const QString kMovieFilter = QStringLiteral("Películas (*.mp4 *.m4v *.mov *.mkv *.webm *.avi)");
const QString kImageFilter = QStringLiteral("Imágenes (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.tif *.tiff *.heic)");

// Falls back to the home folder when the platform names no such location or the folder does not
// exist.
QString startFolder(QStandardPaths::StandardLocation location) {
  const QString folder = QStandardPaths::writableLocation(location);
  return !folder.isEmpty() && QDir(folder).exists() ? folder : QDir::homePath();
}

// A modal Qt dialog (never the desktop's, which tests cannot drive).
QList<QUrl> runOpen(const QString& objectName, const QString& filter, bool multiple) {
  QFileDialog dialog(nullptr, QString(), startFolder(QStandardPaths::MoviesLocation));
  dialog.setObjectName(objectName);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setNameFilter(filter);
  if (dialog.exec() != QDialog::Accepted) return {};
  QList<QUrl> chosen;
  // URLs that are not local files are dropped, so an accepted dialog can still give an empty list,
  // which callers treat like a cancelled one.
  for (const QUrl& url : dialog.selectedUrls())
    if (url.isLocalFile()) chosen.append(url);
  return chosen;
}

// Asks before an export replaces an existing file.
bool confirmReplace(const QString& path) {
  QMessageBox prompt(QMessageBox::Warning, QStringLiteral("Pelorin"),
                     QStringLiteral("«%1» ya existe. ¿Quieres reemplazarlo?").arg(QFileInfo(path).fileName()));
  prompt.setObjectName(QStringLiteral("editorReplacePrompt"));
  prompt.setInformativeText(QStringLiteral("Su contenido se perderá al terminar la exportación."));
  QPushButton* replace = prompt.addButton(QStringLiteral("Reemplazar"), QMessageBox::DestructiveRole);
  replace->setObjectName(QStringLiteral("replaceButton"));
  QPushButton* cancel = prompt.addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  // Enter picks the button that keeps the file.
  prompt.setDefaultButton(cancel);
  prompt.exec();
  // Only a click on the replace button counts as consent; closing the prompt or pressing Escape
  // gives false.
  return prompt.clickedButton() == replace;
}

// Says why the chosen file cannot be exported to; the dialog then stays.
void tellRefused(const QString& path, const QString& why) {
  QMessageBox notice(QMessageBox::Warning, QStringLiteral("Pelorin"),
                     QStringLiteral("No se puede exportar a «%1».").arg(QFileInfo(path).fileName()));
  notice.setObjectName(QStringLiteral("editorRefusedNotice"));
  notice.setInformativeText(why);
  QPushButton* ok = notice.addButton(QStringLiteral("Aceptar"), QMessageBox::AcceptRole);
  ok->setObjectName(QStringLiteral("okButton"));
  notice.setDefaultButton(ok);
  notice.exec();
}

}  // namespace

// The suffix is compared without regard to case, so "Clip.MP4" stays as it is. A bare ".mp4" has
// an empty base name and becomes ".mp4.mp4", so that the file has a name before its suffix.
QString movieFilePath(const QString& chosen) {
  if (chosen.endsWith(QStringLiteral(".mp4"), Qt::CaseInsensitive) && QFileInfo(chosen).completeBaseName() != "")
    return chosen;
  return chosen + QStringLiteral(".mp4");
}

EditorDialogs EditorDialogs::standard() {
  EditorDialogs dialogs;
  dialogs.chooseMovies = [] { return runOpen(QStringLiteral("editorMoviePanel"), kMovieFilter, true); };
  dialogs.chooseImages = [] { return runOpen(QStringLiteral("editorImagePanel"), kImageFilter, true); };
  dialogs.chooseBackgroundImage = []() -> std::optional<QUrl> {
    const QList<QUrl> chosen = runOpen(QStringLiteral("editorBackgroundPanel"), kImageFilter, false);
    // front() needs a non-empty list, and an empty one means that nothing was chosen.
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.front();
  };
  dialogs.chooseExportFile = [](const QString& fileName, const ExportRefusal& refusal) -> std::optional<QUrl> {
    QFileDialog dialog(nullptr, QString(), startFolder(QStandardPaths::MoviesLocation));
    dialog.setObjectName(QStringLiteral("editorExportPanel"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // The dialog would ask about the name as typed; the file written is the
    // one with the movie suffix, asked about below.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setNameFilter(QStringLiteral("MPEG-4 (*.mp4)"));
    dialog.selectFile(fileName);
    // The same dialog object is run again after a refusal or a declined replacement, so the user
    // goes on from the folder last shown.
    while (dialog.exec() == QDialog::Accepted) {
      const QList<QUrl> chosen = dialog.selectedUrls();
      if (chosen.isEmpty() || !chosen.front().isLocalFile()) return std::nullopt;
      // The suffix is added before the checks, so that they concern the file that will be written:
      // for a typed "clip", both refusal and the existence test see "clip.mp4".
      const QString path = movieFilePath(chosen.front().toLocalFile());
      // A file the export cannot take is never offered for replacing.
      if (const std::optional<QString> why = refusal ? refusal(path) : std::nullopt) {
        // An empty refusal function counts as no objection, so callers may pass none.
        tellRefused(path, *why);
      } else if (!QFileInfo::exists(path) || confirmReplace(path)) {
        return QUrl::fromLocalFile(path);
      }
      dialog.selectFile(QFileInfo(path).fileName());  // back to the dialog, as after "Cancelar"
    }
    return std::nullopt;
  };
  dialogs.reveal = [](const QUrl& file) { recording::showInFileManager(file); };
  return dialogs;
}

// The fields run from year to second with fixed widths, so names with this stamp sort by time. Two
// calls within the same second give the same text.
QString exportDateStamp() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")); }

}  // namespace pelorin::editor
