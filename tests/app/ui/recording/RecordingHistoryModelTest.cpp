// The recent-recordings rows over a real history file: what each row shows,
// the limit, missing files, the row actions, and the Studio's edit action
// that files an unlisted video before the editor opens it.
#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "RecordingHistory.h"
#include "RecordingHistoryModel.h"
#include "ScreenRecorder.h"
#include "StudioWindowController.h"

namespace pelorin::ui::recording {
namespace {

using pelorin::recording::RecordingHistory;
using Model = RecordingHistoryModel;

// The folder comes before the history because the history's initializer builds its path from it.
// Members are destroyed in reverse, so the model goes before the history it points at, and the
// folder goes last.
struct RecordingHistoryModelTest : ::testing::Test {
  QTemporaryDir folder;
  RecordingHistory history{QUrl::fromLocalFile(folder.filePath("recording_history.json"))};
  Model model;
  // Collects the URLs the model asks to reveal, so no file manager is needed and a test can
  // compare them.
  std::vector<QUrl> revealed;

  void SetUp() override {
    model.setRevealInFileManager([this](const QUrl& url) { revealed.push_back(url); });
    model.setHistoryObject(&history);
  }
  // Makes an empty file, which is enough for FileExistsRole to be true. With `create` false only
  // the URL is built and nothing is on disk.
  QUrl file(const QString& name, bool create = true) {
    const QString path = folder.filePath(name);
    if (create) {
      QFile f(path);
      f.open(QIODevice::WriteOnly);
    }
    return QUrl::fromLocalFile(path);
  }
  QVariant at(int row, int role) { return model.data(model.index(row), role); }
};

TEST_F(RecordingHistoryModelTest, RowsShowTheEntriesNewestFirst) {
  EXPECT_TRUE(model.historyEmpty());
  EXPECT_EQ(model.rowCount(), 0);
  // 75.6 s must show as "1:15": the fraction is cut, and rounding would give "1:16".
  history.addAudio(file("Pelorin_voz.m4a"), 75.6);
  history.addVideo(file("Pelorin_Screen.mp4"), 0);
  // 3725 s is 62 × 60 + 5, shown as "62:05": minutes run past 59 and do not turn into hours. A
  // name without a dot gives an empty extension.
  history.addVideo(file("sin_extension"), 3725);
  ASSERT_EQ(model.rowCount(), 3);
  EXPECT_FALSE(model.historyEmpty());

  struct Row {
    const char* name;
    const char* extension;
    const char* duration;
    bool video;
  };
  // The reverse of the order in which the entries were added, with extensions in capitals.
  const Row rows[] = {{"sin_extension", "", "62:05", true},
                      {"Pelorin_Screen.mp4", "MP4", "0:00", true},
                      {"Pelorin_voz.m4a", "M4A", "1:15", false}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(at(i, Model::FileNameRole).toString(), rows[i].name);
    EXPECT_EQ(at(i, Model::ExtensionRole).toString(), rows[i].extension);
    EXPECT_EQ(at(i, Model::DurationRole).toString(), rows[i].duration);
    EXPECT_EQ(at(i, Model::IsVideoRole).toBool(), rows[i].video);
    EXPECT_TRUE(at(i, Model::FileExistsRole).toBool());
  }
  // The entry is stamped when it is added, so the expected text has to come from the stored date.
  EXPECT_EQ(at(0, Model::DateRole).toString(), history.entries()[0].date.toLocalTime().toString("dd/MM HH:mm"));
}

TEST(RecordingDateTextTest, DayMonthAnd24HourTime) {
  // The 59 seconds are dropped, so 21:05:59 stays "21:05". The UTC copy below names the same
  // moment and must give the same local text in whatever time zone the test runs.
  const QDateTime date(QDate(2026, 3, 7), QTime(21, 5, 59), Qt::LocalTime);
  EXPECT_EQ(recordingDateText(date), "07/03 21:05");
  EXPECT_EQ(recordingDateText(date.toUTC()), "07/03 21:05");
}

TEST_F(RecordingHistoryModelTest, LimitCapsTheRows) {
  // Adds take0 to take4, so take4 is the newest and a cap of 3 must leave it in row 0.
  for (int i = 0; i < 5; ++i) history.addAudio(file(QString("take%1.wav").arg(i)), i);
  model.setLimit(3);
  EXPECT_EQ(model.rowCount(), 3);
  EXPECT_EQ(at(0, Model::FileNameRole).toString(), "take4.wav");
  model.setLimit(0);
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_FALSE(model.historyEmpty());  // neither rows nor the empty state
  // A negative limit is stored as 0.
  model.setLimit(-2);
  EXPECT_EQ(model.limit(), 0);
}

TEST_F(RecordingHistoryModelTest, AMissingFileDimsItsRowAndKeepsIt) {
  const QUrl url = file("gone.mp4");
  history.addVideo(url, 4);
  EXPECT_TRUE(at(0, Model::FileExistsRole).toBool());
  // Created after the entry is added, so it counts only what the removal and the recheck cause.
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  QFile::remove(url.toLocalFile());
  model.recheckFiles();
  EXPECT_EQ(changed.count(), 1);
  EXPECT_FALSE(at(0, Model::FileExistsRole).toBool());
  EXPECT_EQ(model.rowCount(), 1);

  // Both actions still hand over the URL of a missing file: the model leaves the file's absence to
  // whoever receives it.
  QSignalSpy edits(&model, &Model::editVideo);
  model.edit(0);
  model.reveal(0);
  ASSERT_EQ(edits.count(), 1);
  EXPECT_EQ(edits[0][0].toUrl(), url);
  EXPECT_EQ(revealed, std::vector<QUrl>{url});
}

TEST_F(RecordingHistoryModelTest, RowActions) {
  // The video is added last, so it is row 0 and the audio is row 1.
  const QUrl audio = file("voz.wav"), video = file("pantalla.mp4");
  history.addAudio(audio, 1);
  history.addVideo(video, 2);
  QSignalSpy edits(&model, &Model::editVideo);
  model.edit(1);  // an audio row has no edit
  EXPECT_EQ(edits.count(), 0);
  model.edit(0);
  ASSERT_EQ(edits.count(), 1);
  EXPECT_EQ(edits[0][0].toUrl(), video);
  // Rows past the end and negative rows are ignored by all three actions. The history still holds
  // both entries afterwards, or the removal below would not leave one.
  model.edit(7);
  model.reveal(-1);
  model.remove(9);
  EXPECT_EQ(edits.count(), 1);
  EXPECT_TRUE(revealed.empty());

  model.remove(0);
  ASSERT_EQ(history.entryCount(), 1);
  EXPECT_EQ(history.entries()[0].url, audio);
  EXPECT_EQ(model.rowCount(), 1);
  EXPECT_TRUE(QFile::exists(video.toLocalFile()));  // the list never touches the file
}

TEST_F(RecordingHistoryModelTest, OpenPanelHandsTheChoiceToEdit) {
  // Empty stands for a cancelled panel. The panel callback captures it by reference, so assigning
  // it later changes what the next call returns.
  std::optional<QUrl> answer;
  int panels = 0;
  model.setOpenPanel([&] {
    ++panels;
    return answer;
  });
  QSignalSpy edits(&model, &Model::editVideo);
  model.chooseVideoToEdit();  // cancelled
  EXPECT_EQ(edits.count(), 0);
  const QUrl listed = file("listed.mp4");
  history.addVideo(listed, 3);
  answer = listed;
  model.chooseVideoToEdit();  // already listed: still one edit
  EXPECT_EQ(panels, 2);
  ASSERT_EQ(edits.count(), 1);
  EXPECT_EQ(edits[0][0].toUrl(), listed);
}

TEST_F(RecordingHistoryModelTest, StudioEditFilesAnUnlistedVideoThenOpensTheEditor) {
  pelorin::recording::ScreenRecorder recorder;
  // "new.mp4" is never made on disk, so filing must not depend on the file being there.
  const QUrl listed = file("listed.mp4"), unlisted = file("new.mp4", false);
  history.addVideo(listed, 9);

  // The new entry goes in front as a video with duration 0, since only a URL is passed and no
  // length is known.
  editVideoFromStudio(history, recorder, unlisted);  // no editor handler: only filed
  ASSERT_EQ(history.entryCount(), 2);
  EXPECT_EQ(history.entries()[0].url, unlisted);
  EXPECT_EQ(history.entries()[0].duration, 0);
  EXPECT_EQ(history.entries()[0].type, pelorin::recording::RecordingType::video);

  std::vector<QUrl> opened;
  // Set after the first call, so `opened` can hold only the listed video. That second call must
  // leave the count at 2, as the URL is already filed.
  recorder.onOpenEditor = [&](const QUrl& url) { opened.push_back(url); };
  editVideoFromStudio(history, recorder, listed);
  EXPECT_EQ(history.entryCount(), 2);
  EXPECT_EQ(opened, std::vector<QUrl>{listed});
}

}  // namespace
}  // namespace pelorin::ui::recording
