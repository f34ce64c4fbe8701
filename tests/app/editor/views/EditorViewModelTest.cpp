// The editor view's state on real files: loading the first clip, adding and
// deleting clips with the preview rebuilt and counted, overlays placed,
// dragged and deleted, and the export flow with its error text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include "EditorViewModel.h"
#include "queue/ManualMainQueue.h"
#include "../support/HeldExports.h"
#include "../support/MovieFixture.h"
#include "../../../platform/support/SpinEventLoop.h"

using namespace pelorin::editor;
using namespace pelorin::editor::test;

namespace {

// Runs an editor on a temporary folder with its dialogs replaced by lambdas that record what they
// are given. Declaration order matters: the editor comes last, so it is destroyed before the
// timeline, settings and queue it was built on.
struct EditorViewModelTest : ::testing::Test {
  QTemporaryDir dir;
  pelorin::ManualMainQueue queue;
  ExportSettings settings;
  TimelineModel timeline{{}, {}, &settings};
  // What the replaced save dialog answers; empty means the user cancelled.
  std::optional<QUrl> nextExportFile;
  QString proposedName;
  // Kept after the dialog has returned, so a test can ask it about paths later.
  EditorDialogs::ExportRefusal exportRefusal;
  QList<QUrl> revealed;
  std::unique_ptr<EditorViewModel> editor;

  QUrl url(const QString& name) const { return QUrl::fromLocalFile(dir.filePath(name)); }
  void SetUp() override {
    writeMovie(dir.filePath("a.mp4").toStdString(), {.frames = 10, .tone = false});
    EditorDialogs dialogs;
    dialogs.chooseExportFile = [this](const QString& name, const EditorDialogs::ExportRefusal& refusal) {
      proposedName = name;
      exportRefusal = refusal;
      return nextExportFile;
    };
    dialogs.reveal = [this](const QUrl& file) { revealed.append(file); };
    editor = std::make_unique<EditorViewModel>(url("a.mp4"), &timeline, queue, dialogs);
  }
  void picture(const QString& name, int w, int h) { QImage(w, h, QImage::Format_ARGB32).save(dir.filePath(name)); }
  const ImageOverlay& overlay(int i) const { return timeline.overlays().at(std::size_t(i)); }
  // The selection is compared in this form, without braces; deleteClip below is given ids with
  // them.
  QString idOf(int i) const { return overlay(i).id.toString(QUuid::WithoutBraces); }
};

}  // namespace

TEST_F(EditorViewModelTest, StartsEmpty) {
  EXPECT_EQ(editor->videoAspect(), 16.0 / 9.0);
  EXPECT_EQ(editor->player(), nullptr);
  EXPECT_EQ(editor->compositionVersion(), 0);
  EXPECT_EQ(editor->selectedOverlayId(), "");
  EXPECT_FALSE(editor->hasExportError());
  EXPECT_EQ(editor->compositor()->progress(), 0);
  EXPECT_FALSE(editor->compositor()->isExporting());
}

TEST_F(EditorViewModelTest, TheInitialVideoBecomesTheOnlyClipAndThePreviewIsBuilt) {
  editor->loadInitialVideo();
  // Loading runs in the background. Waiting for the version rather than for the clip means the
  // preview is built too, so the player can be checked straight away.
  ASSERT_TRUE(pelorin::test::spinUntil([&] { return editor->compositionVersion() == 1; }));
  ASSERT_EQ(timeline.clips().size(), 1u);
  ASSERT_NE(editor->player(), nullptr);
  EXPECT_TRUE(editor->player()->hasItem());
  EXPECT_DOUBLE_EQ(editor->videoAspect(), 160.0 / 120.0);
}

TEST_F(EditorViewModelTest, AnInitialFileThatIsNoMovieLeavesAnEmptyEditor) {
  QFile text(dir.filePath("notes.mp4"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("not a movie");
  text.close();
  EditorViewModel other(url("notes.mp4"), &timeline, queue, {});
  // A failed load adds no clip and raises no version, so there is no change in the editor to wait
  // for; the end of the load itself has to be observed.
  other.loadInitialVideo();
  // The load runs under a watcher of the model's; the model hears of its end
  // before anyone who starts listening after it.
  auto* load = other.findChild<QFutureWatcherBase*>();
  ASSERT_NE(load, nullptr) << "no load started";
  QSignalSpy loaded(load, &QFutureWatcherBase::finished);
  ASSERT_TRUE(pelorin::test::spinUntil([&] { return loaded.count() == 1; }));
  EXPECT_TRUE(timeline.clips().empty());
  EXPECT_EQ(other.compositionVersion(), 0);
}

TEST_F(EditorViewModelTest, AddedFilesAppendInOrderSkippingNonMoviesWithOneRefresh) {
  writeMovie(dir.filePath("b.mp4").toStdString(), {.frames = 5, .tone = false});
  // Opening for writing creates an empty file, which is closed again when the temporary goes away
  // at the end of the statement.
  QFile(dir.filePath("x.mp4")).open(QIODevice::WriteOnly);
  editor->addClipFiles({url("a.mp4"), url("x.mp4"), url("b.mp4")});
  ASSERT_TRUE(pelorin::test::spinUntil([&] { return editor->compositionVersion() == 1; }));
  ASSERT_EQ(timeline.clips().size(), 2u);
  EXPECT_EQ(timeline.clips()[0].url.fileName(), "a.mp4");
  EXPECT_EQ(timeline.clips()[1].url.fileName(), "b.mp4");
  // The clips last 10/30 s and 5/30 s, so both sides should be about half a second.
  EXPECT_NEAR(editor->player()->duration(), timeline.totalDuration(), 1e-3);

  // Deleting keeps the player, empties it and counts at once.
  editor->deleteClip(timeline.clips()[0].id.toString());
  // Read without spinning, so the count must rise within the call. Exactly 2 also shows that
  // adding three files caused no second refresh in between.
  EXPECT_EQ(editor->compositionVersion(), 2);
  // The remaining clip has moved up to index 0, so this empties the timeline.
  editor->deleteClip(timeline.clips()[0].id.toString());
  EXPECT_EQ(editor->compositionVersion(), 3);
  ASSERT_NE(editor->player(), nullptr);
  EXPECT_FALSE(editor->player()->hasItem());
  EXPECT_EQ(editor->videoAspect(), 16.0 / 9.0);
}

TEST_F(EditorViewModelTest, OverlaysArePlacedSelectedAndDeleted) {
  picture("wide.png", 400, 200);
  picture("tall.png", 100, 400);
  QFile(dir.filePath("broken.png")).open(QIODevice::WriteOnly);
  editor->addOverlayFiles({url("wide.png"), url("broken.png"), url("tall.png")});
  ASSERT_EQ(timeline.overlays().size(), 2u);
  // The 2:1 picture is 0.3 wide, so on a 16:9 canvas its height is 0.3 / 2 × 16/9 ≈ 0.2667 and its
  // top 0.5 − 0.1333. The tall one would need 0.3 × 4 × 16/9 ≈ 2.13 and is capped at 0.6, which
  // puts its top at 0.2.
  EXPECT_NEAR(overlay(0).rect.y(), 0.366666, 1e-5);
  EXPECT_NEAR(overlay(0).rect.height(), 0.266666, 1e-5);
  EXPECT_EQ(overlay(1).rect, QRectF(0.35, 0.2, 0.3, 0.6));
  EXPECT_EQ(overlay(0).opacity, 1.0);
  // The last picture that could be read ends up selected.
  EXPECT_EQ(editor->selectedOverlayId(), idOf(1));
  // Once the wide picture is gone, index 0 means the tall one, so the next line compares with the
  // id that was already selected.
  editor->deleteOverlay(idOf(0));
  EXPECT_EQ(editor->selectedOverlayId(), idOf(0));  // the other one: selection kept
  editor->deleteOverlay(idOf(0));
  EXPECT_EQ(editor->selectedOverlayId(), "");
  EXPECT_TRUE(timeline.overlays().empty());
}

TEST_F(EditorViewModelTest, DraggingMovesFromTheOriginAtTheDragsStart) {
  timeline.setOverlays({{QUuid::createUuid(), url("o.png"), QImage(), QRectF(0.35, 0.4, 0.3, 0.2), 1},
                        {QUuid::createUuid(), url("p.png"), QImage(), QRectF(0.1, 0.1, 0.2, 0.2), 1}});
  editor->dragOverlay(idOf(0), 36, -40, 720, 405);
  // 72/720 adds 0.1 to x and −81/405 takes 0.2 from y. Had the first move been added in, x would
  // end at 0.5 instead of 0.45.
  editor->dragOverlay(idOf(0), 72, -81, 720, 405);  // total translation, not added up
  EXPECT_NEAR(overlay(0).rect.x(), 0.45, 1e-12);
  EXPECT_NEAR(overlay(0).rect.y(), 0.2, 1e-12);
  EXPECT_EQ(overlay(0).rect.size(), QSizeF(0.3, 0.2));
  EXPECT_EQ(editor->selectedOverlayId(), idOf(0));
  // Still the same drag: x is held at 1 − 0.3 = 0.7, the overlay's right edge on the video's.
  editor->dragOverlay(idOf(0), 5000, 0, 720, 405);
  EXPECT_NEAR(overlay(0).rect.x(), 0.7, 1e-12);
  editor->endOverlayDrag();
  // A new drag starts from where the overlay is now.
  editor->dragOverlay(idOf(0), -72, 0, 720, 405);
  // 0.7 − 72/720 = 0.6. If the earlier drag had not ended, the move would count from 0.35 and give
  // 0.25.
  EXPECT_NEAR(overlay(0).rect.x(), 0.6, 1e-12);
  editor->endOverlayDrag();
  // A deleted overlay only gets selected.
  const QString gone = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // Plain auto takes a copy, so the rectangles can be compared after the drag.
  const auto before = timeline.overlays();
  editor->dragOverlay(gone, 50, 50, 720, 405);
  EXPECT_EQ(editor->selectedOverlayId(), gone);
  EXPECT_EQ(timeline.overlays()[1].rect, before[1].rect);
  EXPECT_EQ(timeline.overlays()[0].rect, before[0].rect);
}

TEST_F(EditorViewModelTest, ExportWithoutClipsShowsTheErrorUntilTheNextConfirmedExport) {
  nextExportFile = url("out.mp4");
  editor->exportVideo();
  // The refusal for an empty timeline arrives later than the call, so the test spins until it
  // shows.
  ASSERT_TRUE(pelorin::test::spinUntil([&] { return editor->hasExportError(); }));
  EXPECT_EQ(editor->exportError(), "No hay clips para exportar");
  // The name holds the current time, so its shape alone is checked. Hyphens separate the time's
  // parts, as colons are not allowed in file names everywhere.
  EXPECT_TRUE(QRegularExpression(R"(^Pelorin_Export_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.mp4$)").match(proposedName).hasMatch())
      << proposedName.toStdString();
  // Cancelling keeps the error.
  nextExportFile.reset();
  // The dialog now answers none. The old message must survive, since nothing new was started.
  editor->exportVideo();
  EXPECT_EQ(editor->exportError(), "No hay clips para exportar");
  // A confirmed export clears it at once and reveals the finished file.
  editor->loadInitialVideo();
  ASSERT_TRUE(pelorin::test::spinUntil([&] { return editor->compositionVersion() == 1; }));
  nextExportFile = url("out.mp4");
  // Listening starts before the export does, so a quick finish cannot be missed.
  QSignalSpy finished(editor.get(), &EditorViewModel::exportFinished);
  editor->exportVideo();
  // Checked before events run again: the message goes when the export is confirmed, not when it
  // succeeds.
  EXPECT_FALSE(editor->hasExportError());
  ASSERT_TRUE(finished.wait(20000));
  EXPECT_FALSE(editor->hasExportError());
  // One entry in total, so neither the failed export nor the cancelled one revealed a file.
  ASSERT_EQ(revealed.size(), 1);
  EXPECT_EQ(revealed[0], url("out.mp4"));
  EXPECT_TRUE(QFile::exists(dir.filePath("out.mp4")));
}

TEST_F(EditorViewModelTest, TheStandardSavePanelProposesTheStampedName) {
  QString shown;
  // chooseExportFile blocks in the dialog's own event loop, so the answer is queued beforehand and
  // runs once that loop is spinning.
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) {
        EXPECT_EQ(dialog->objectName(), "editorExportPanel");
        if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) shown = name->text();
        // Points the panel at the temporary folder, so the accepted name resolves there.
        dialog->setDirectory(dir.path());
        // QFileDialog makes accept() protected, while QDialog has it public. The call is virtual,
        // so the file dialog's own handling still runs.
        return static_cast<QDialog*>(dialog)->accept();
      }
    ADD_FAILURE() << "no save panel shown";
  });
  const auto chosen = EditorDialogs::standard().chooseExportFile("Pelorin_Export_2025-03-05_14-07-09.mp4", {});
  EXPECT_EQ(shown, "Pelorin_Export_2025-03-05_14-07-09.mp4");
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->fileName(), "Pelorin_Export_2025-03-05_14-07-09.mp4");
}

namespace {
// Answers the dialogs as they come up, one step each, in order. A step returns
// false while its dialog is not on screen yet. A dialog shown after the last
// step is counted and dismissed.
struct DialogScript {
  // A timer polls these every 10 ms from inside the event loops of the blocking dialogs. `next`
  // moves on once a step returns true, so a step that finds no dialog is tried again on the next
  // tick. Tests compare `next` with the number of steps to see that the script ran to its end.
  std::vector<std::function<bool()>> steps;
  std::size_t next = 0;
  int unexpected = 0;
  QTimer timer;
  explicit DialogScript(std::vector<std::function<bool()>> script) : steps(std::move(script)) {
    // The lambda holds `this`, and the connection ends with the timer, which is a member. A script
    // must therefore outlive the dialog call it answers.
    QObject::connect(&timer, &QTimer::timeout, [this] {
      if (next < steps.size()) {
        if (steps[next]()) ++next;
        // Stray dialogs are dismissed after the last step has run, not before: until then a
        // visible dialog may be the one a step is waiting for.
        return;
      }
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) {
          ++unexpected;
          dialog->reject();
        }
    });
    timer.start(10);
  }
};

// Finds a visible top-level dialog by type and object name. Null means it is not up yet, which a
// step turns into false to be asked again.
template <typename Dialog>
Dialog* shown(const QString& objectName) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<Dialog*>(w); dialog && dialog->isVisible() && dialog->objectName() == objectName)
      return dialog;
  return nullptr;
}
}  // namespace

TEST_F(EditorViewModelTest, TheStandardSavePanelWritesOnlyMoviesAndAsksBeforeReplacing) {
  QFile(dir.filePath("a.mp4")).copy(dir.filePath("clip.mp4"));
  picture("logo.png", 8, 8);
  QString prompt;
  // Makes a step that types a name and accepts. The name is captured by value because the step
  // runs after typeName has returned; the test's own variables are captured by reference.
  const auto typeName = [&](const QString& name) {
    return [&, name] {
      auto* dialog = shown<QFileDialog>("editorExportPanel");
      if (!dialog) return false;
      dialog->setDirectory(dir.path());
      dialog->findChild<QLineEdit*>("fileNameEdit")->setText(name);
      static_cast<QDialog*>(dialog)->accept();
      return true;
    };
  };
  const auto answerPrompt = [&](const char* button) {
    return [&, button] {
      auto* box = shown<QMessageBox>("editorReplacePrompt");
      if (!box) return false;
      // Read before the click, which closes the box.
      prompt = box->text();
      box->findChild<QPushButton*>(button)->click();
      return true;
    };
  };
  // "clip.mp4" stands for a file the export cannot take.
  const auto refusal = [&](const QString& path) -> std::optional<QString> {
    // Matches the bare file name in any folder. The returned reason becomes the notice's second
    // sentence.
    if (QFileInfo(path).fileName() == "clip.mp4") return QString("Es uno de los archivos de origen");
    return std::nullopt;
  };
  const auto chooseFile = [] { return EditorDialogs::standard().chooseExportFile("Pelorin_Export.mp4", {}); };
  const auto chooseRefusing = [&] { return EditorDialogs::standard().chooseExportFile("Pelorin_Export.mp4", refusal); };

  {  // A picture's name becomes a movie's name; the picture is not asked about.
    DialogScript script({typeName("logo.png")});
    // logo.png exists but logo.png.mp4 does not, so a prompt here would mean the check used the
    // name as typed.
    EXPECT_EQ(chooseFile(), url("logo.png.mp4"));
    EXPECT_TRUE(prompt.isEmpty());
    EXPECT_EQ(script.unexpected, 0);
  }
  {  // An existing movie: asked in the program's language; "Cancelar" goes
     // back to the dialog, which is then cancelled.
    DialogScript script({typeName("clip"), answerPrompt("cancelButton"), [&] {
                           auto* dialog = shown<QFileDialog>("editorExportPanel");
                           if (dialog) dialog->reject();
                           return dialog != nullptr;
                         }});
    EXPECT_EQ(chooseFile(), std::nullopt);
    // The user typed "clip", yet the prompt names clip.mp4: the suffix is added before looking for
    // an existing file.
    EXPECT_EQ(prompt, "«clip.mp4» ya existe. ¿Quieres reemplazarlo?");
    // The third step needs the save dialog on screen again, so reaching 3 proves that declining
    // led back to it.
    EXPECT_EQ(script.next, 3u);
  }
  {  // "Reemplazar" takes it.
    // The text is shared by the blocks; without clearing it, the previous block's prompt would
    // satisfy the check below.
    prompt.clear();
    DialogScript script({typeName("clip.mp4"), answerPrompt("replaceButton")});
    EXPECT_EQ(chooseFile(), url("clip.mp4"));
    EXPECT_FALSE(prompt.isEmpty());
    EXPECT_EQ(script.unexpected, 0);
  }
  {  // A file the export cannot take: said at once, no "Reemplazar" offered;
     // the dialog stays for another name.
    prompt.clear();
    QString notice;
    DialogScript script({typeName("clip.mp4"),
                         [&] {
                           // (An offer to replace is noted and declined, so a
                           // fault shows at once instead of waiting here.)
                           if (auto* offer = shown<QMessageBox>("editorReplacePrompt")) {
                             prompt = offer->text();
                             offer->findChild<QPushButton*>("cancelButton")->click();
                             return true;
                           }
                           auto* box = shown<QMessageBox>("editorRefusedNotice");
                           if (!box) return false;
                           notice = box->text() + " " + box->informativeText();
                           box->findChild<QPushButton*>("okButton")->click();
                           return true;
                         },
                         typeName("otro.mp4")});
    // The refused name leads to the notice, and the third step then types a new name in the
    // returning dialog.
    EXPECT_EQ(chooseRefusing(), url("otro.mp4"));
    EXPECT_EQ(notice, "No se puede exportar a «clip.mp4». Es uno de los archivos de origen");
    EXPECT_TRUE(prompt.isEmpty()) << "offered to replace a file it would then refuse";
    EXPECT_EQ(script.unexpected, 0);
  }
  EXPECT_TRUE(QFile::exists(dir.filePath("logo.png")));
}

// The export dialog is told which files this editor's export cannot take:
// its own clip, and a file another export of the program is writing.
TEST_F(EditorViewModelTest, TheExportDialogKnowsWhichFilesCannotBeTaken) {
  editor->loadInitialVideo();
  ASSERT_TRUE(pelorin::test::spinUntil([&] { return timeline.clips().size() == 1; }));
  // Run for its side effect: the replaced dialog stores the refusal check it is handed.
  editor->exportVideo();  // cancelled: the dialog answers none
  ASSERT_TRUE(exportRefusal);
  EXPECT_EQ(exportRefusal(dir.filePath("a.mp4")), "No se puede exportar sobre uno de los archivos de origen");
  EXPECT_EQ(exportRefusal(dir.filePath("b.mp4")), std::nullopt);

  // Another export holds "b.mp4" while it runs.
  HeldExports hold;
  ExportSettings otherSettings;
  VideoCompositor other;
  auto running = other.exportTimeline(timeline.clips(), {}, dir.filePath("b.mp4"), &otherSettings);
  // Until the hook has caught the export it may not have begun, and its file name might not count
  // as taken yet.
  ASSERT_TRUE(pelorin::test::spinUntil([&] { return hold.held() == 1; }));
  editor->exportVideo();
  EXPECT_EQ(exportRefusal(dir.filePath("b.mp4")),
            "Otra exportación está escribiendo ese archivo. Elige otro nombre o espera a que termine");
  hold.release();
  ASSERT_TRUE(pelorin::test::spinUntil([&] { return running.isFinished() && !other.isExporting(); }));
  // The same stored check answered differently before the release, so it looks at the exports
  // running now rather than at a list made when the dialog opened.
  EXPECT_EQ(exportRefusal(dir.filePath("b.mp4")), std::nullopt) << "the name is free once that export ended";
}

// The suffix counts in either case, and another movie suffix such as .mov does not replace it. A
// name that is nothing but ".mp4" has no base name, so it gets the suffix as well.
TEST(MovieFilePath, AddsTheMovieSuffixUnlessThereIsOne) {
  EXPECT_EQ(movieFilePath("/m/logo.png"), "/m/logo.png.mp4");
  EXPECT_EQ(movieFilePath("/m/Viaje"), "/m/Viaje.mp4");
  EXPECT_EQ(movieFilePath("/m/Viaje.mp4"), "/m/Viaje.mp4");
  EXPECT_EQ(movieFilePath("/m/Viaje.MP4"), "/m/Viaje.MP4");
  EXPECT_EQ(movieFilePath("/m/Viaje.mov"), "/m/Viaje.mov.mp4");
  EXPECT_EQ(movieFilePath("/m/.mp4"), "/m/.mp4.mp4");
}

// The tests open real widgets and rely on events and timers, so the application object must exist
// before the first test and outlive the last.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
