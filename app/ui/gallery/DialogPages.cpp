/*
 * Pairs each of the program's dialogs with a function that finds its window while it is up. That
 * function searches the visible top-level windows afresh at each call and gives null until there
 * is a match. The replace pages go one step further: they accept the file dialog, then wait for
 * the prompt this brings up.
 */
#include "DialogPages.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QWidget>

#include "Alert.h"
#include "EditorDialogs.h"
#include "OpenVideoPanel.h"
#include "SavePanel.h"
#include "StemStudioDialogs.h"

namespace pelorin::ui::gallery {
namespace {

// A dialog that exists but is not on screen does not match, even with the right name.
QWidget* visibleNamed(const QString& name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->objectName() == name) return w;
  return nullptr;
}

template <typename T>
T* visible() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
  return nullptr;
}

// The name is copied into the function, which is called long after this one has returned.
std::function<QWidget*()> named(const QString& name) {
  return [name] { return visibleNamed(name); };
}

// The dialog named `name` is accepted once (with its proposed name, which is
// a file that is there); the prompt that follows is the picture.
std::function<QWidget*()> promptBehind(const QString& name) {
  // The flag is shared, so copies of this function agree on whether the dialog was already
  // accepted.
  return [name, accepted = std::make_shared<bool>(false)]() -> QWidget* {
    // Looked for before the flag is read: the prompt appears after acceptance, when the flag alone
    // would end the search.
    if (auto* prompt = visible<QMessageBox>()) return prompt;
    if (*accepted) return nullptr;
    auto* dialog = qobject_cast<QFileDialog*>(visibleNamed(name));
    if (!dialog) return nullptr;
    *accepted = true;
    // Queued, so this call returns first; accepting directly would hold it inside the modal prompt
    // until that closed. Going by name also reaches accept, which is protected in QFileDialog.
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    return nullptr;
  };
}

}  // namespace

// The files are made before any page opens, since accepting a proposed name that is not on disk
// would bring up no replace prompt.
std::vector<DialogPage> dialogPages(const QString& folder) {
  for (const char* file : {"entrevista.wav", "toma.m4a", "Pelorin_Export_2024-05-01.mp4", "captura.mov", "logo.png",
                           "cancion.mp3"})
    QFile(QDir(folder).filePath(QString::fromLatin1(file))).open(QIODevice::WriteOnly);
  QDir(folder).mkdir(QStringLiteral("Tomas"));
  const pelorin::recording::SavePanelOptions recorder{"entrevista.wav", {"Audio (*.wav *.m4a *.aiff)"}, true};
  // The editor pages' functions each hold a share of this one object, which keeps it alive after
  // the return.
  const auto editor = std::make_shared<editor::EditorDialogs>(editor::EditorDialogs::standard());
  const editor::EditorDialogs::ExportRefusal takesAny = [](const QString&) { return std::optional<QString>(); };
  return {
      {"dialog-recorder-save", [=] { pelorin::recording::runSavePanel(recorder, folder); },
       named(QStringLiteral("recordingSavePanel"))},
      {"dialog-recorder-replace", [=] { pelorin::recording::runSavePanel(recorder, folder); },
       promptBehind(QStringLiteral("recordingSavePanel"))},
      {"dialog-editor-export", [=] { editor->chooseExportFile(QStringLiteral("Pelorin_Export_2024-05-01.mp4"), takesAny); },
       named(QStringLiteral("editorExportPanel"))},
      {"dialog-editor-replace", [=] { editor->chooseExportFile(QStringLiteral("Pelorin_Export_2024-05-01.mp4"), takesAny); },
       promptBehind(QStringLiteral("editorExportPanel"))},
      {"dialog-editor-movies", [=] { editor->chooseMovies(); }, named(QStringLiteral("editorMoviePanel"))},
      {"dialog-stems-import", [=] { stems::FileDialogs(folder).chooseSong(); },
       named(QStringLiteral("stemStudioImporter"))},
      {"dialog-video-open", [] { recording::runOpenVideoPanel(); }, named(QStringLiteral("videoOpenPanel"))},
      {"dialog-alert",
       [] {
         appkit::MessageBoxAlertPresenter().runModal(
             {appkit::Alert::Style::warning, QStringLiteral("No se pudo mover a la papelera"),
              QStringLiteral("Puedes eliminar la aplicación manualmente desde la carpeta Aplicaciones."), {}});
       },
       [] { return static_cast<QWidget*>(visible<QMessageBox>()); }},
  };
}

}  // namespace pelorin::ui::gallery
