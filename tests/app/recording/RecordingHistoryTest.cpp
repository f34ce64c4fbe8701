// The recording history: order, the cap, missing files, the file format,
// corrupted files, the replacement by rename and the URLs it accepts, what
// else may sit at its path, and stored values out of range.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "RecordingHistory.h"

using namespace pelorin::recording;

namespace {

// Runs RecordingHistory against real files in a temporary folder that is new for each test and
// deleted with it. The tests look at a history from three sides: the list in memory, the raw bytes
// on disk, and a second RecordingHistory that loads the same path. Adding or removing saves
// straight away, whereas loading is a separate call the tests make after construction. Tests of
// damaged or unusual input put the bytes or the file object in place first, then load, and often
// add an entry to see what the next save does.
class RecordingHistoryTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QUrl storage() const { return QUrl::fromLocalFile(dir.filePath("recording_history.json")); }
  // Creates an empty file before handing out its URL, because load drops entries whose file does
  // not exist. The content does not matter here.
  QUrl recording(const QString& name) {
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    return QUrl::fromLocalFile(dir.filePath(name));
  }
  QByteArray stored() const {
    QFile f(dir.filePath("recording_history.json"));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }
  void store(const QByteArray& bytes) const {
    QFile f(dir.filePath("recording_history.json"));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
  }
};

}  // namespace

TEST_F(RecordingHistoryTest, NewestFirstCappedAtFiftyAndReloaded) {
  RecordingHistory history(storage());
  const QUrl first = recording("first.m4a");
  history.addAudio(first, 1.5);
  // With "first" this makes 51 adds against a cap of 50, so the oldest entry goes and v0 becomes
  // the last.
  for (int i = 0; i < 50; ++i) history.addVideo(recording(QString("v%1.mp4").arg(i)), i);
  ASSERT_EQ(history.entryCount(), 50);
  EXPECT_EQ(history.entries().front().url.fileName(), "v49.mp4");
  EXPECT_EQ(history.entries().back().url.fileName(), "v0.mp4");  // "first" fell off
  history.addAudio(history.entries().front().url, 2);            // the same file twice is listed twice
  EXPECT_EQ(history.entries()[0].url, history.entries()[1].url);

  // A second object has nothing but the file to go by, so equal lists mean that ids, dates and
  // durations survive the round trip.
  RecordingHistory reloaded(storage());
  reloaded.load();
  EXPECT_EQ(reloaded.entries(), history.entries());
}

TEST_F(RecordingHistoryTest, FileFormat) {
  RecordingHistory history(storage());
  const QUrl url = recording("take one.wav");
  history.addAudio(url, 75.9);
  const QJsonArray array = QJsonDocument::fromJson(stored()).array();
  ASSERT_EQ(array.size(), 1);
  const QJsonObject o = array[0].toObject();
  // QJsonObject returns its keys sorted, so this checks which keys exist, not their order in the
  // file.
  EXPECT_EQ(o.keys(), (QStringList{"date", "duration", "id", "type", "url"}));
  EXPECT_EQ(o["id"].toString(), o["id"].toString().toUpper());
  EXPECT_EQ(o["id"].toString().size(), 36);
  // The path is percent-encoded but keeps its slashes: "take one.wav" is stored as
  // "take%20one.wav".
  EXPECT_EQ(o["url"].toString(), "file://" + QUrl::toPercentEncoding(dir.filePath("take one.wav"), "/"));
  EXPECT_EQ(o["type"].toString(), "audio");
  EXPECT_EQ(o["duration"].toDouble(), 75.9);
  // Stored dates count seconds from the start of 2001 in UTC, which is 978,307,200 seconds after
  // the Unix epoch. The 5 second tolerance covers the time between the add and this line.
  const double expectedDate = QDateTime::currentDateTimeUtc().toMSecsSinceEpoch() / 1000.0 - 978307200.0;
  EXPECT_NEAR(o["date"].toDouble(), expectedDate, 5);
  EXPECT_FALSE(stored().contains('\n')) << "compact";
  // Fractions are cut, not rounded: 75.9 s is 1 minute and 15 seconds.
  EXPECT_EQ(history.entries()[0].formattedDuration(), "1:15");
}

TEST_F(RecordingHistoryTest, MissingFilesAreDroppedAtLoadAndLeaveAtTheNextSave) {
  RecordingHistory history(storage());
  const QUrl kept = recording("kept.wav");
  const QUrl gone = recording("gone.wav");
  history.addAudio(kept, 1);
  history.addAudio(gone, 2);
  // The file has to go after the add, so that the saved history still names it when it is loaded.
  QFile::remove(gone.toLocalFile());
  RecordingHistory reloaded(storage());
  reloaded.load();
  ASSERT_EQ(reloaded.entryCount(), 1);
  EXPECT_EQ(reloaded.entries()[0].url, kept);
  EXPECT_TRUE(stored().contains("gone.wav")) << "load does not rewrite";
  // A random id matches no entry, yet remove writes the list in memory, which lost "gone.wav" at
  // load.
  reloaded.remove(QUuid::createUuid());  // nothing removed, still saved
  EXPECT_FALSE(stored().contains("gone.wav"));
}

TEST_F(RecordingHistoryTest, InvalidFilesLoadEmptyAndAreReplacedByTheNextAdd) {
  const QUrl url = recording("a.wav");
  const QString good = QString(R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","url":"%1","type":"audio","date":1,"duration":2})")
                           .arg(url.toString());
  // In turn: broken JSON, an object instead of an array, an unknown type, a missing duration, a
  // malformed id and a date that is text. The third case also holds a good entry, so one invalid
  // entry empties the whole list.
  const QByteArray cases[] = {
      "{not json",
      "{}",
      ("[" + good + "," + QString(good).replace("audio", "podcast") + "]").toUtf8(),
      ("[" + QString(good).replace(R"(,"duration":2)", "") + "]").toUtf8(),
      ("[" + QString(good).replace("6F9619FF-8B86-D011-B42D-00C04FC964FF", "not-a-uuid") + "]").toUtf8(),
      ("[" + QString(good).replace(R"("date":1)", R"("date":"yesterday")") + "]").toUtf8(),
  };
  for (const QByteArray& bytes : cases) {
    store(bytes);
    RecordingHistory history(storage());
    history.load();
    EXPECT_EQ(history.entryCount(), 0) << bytes.toStdString();
    // The add must leave a valid file behind, which the fresh object below proves by reading
    // exactly one entry.
    history.addAudio(url, 3);
    RecordingHistory again(storage());
    again.load();
    EXPECT_EQ(again.entryCount(), 1) << bytes.toStdString();
  }
  store(("[" + QString(good).replace("6F9619FF-8B86-D011-B42D-00C04FC964FF", "6f9619ff-8b86-d011-b42d-00c04fc964ff") +
         "]")
            .toUtf8());
  RecordingHistory lower(storage());
  lower.load();
  ASSERT_EQ(lower.entryCount(), 1) << "either case is read";
  // The stored date 1 is one second into 2001, or 978307200 + 1 in Unix time.
  EXPECT_EQ(lower.entries()[0].date, QDateTime::fromSecsSinceEpoch(978307201, Qt::UTC));
}

TEST_F(RecordingHistoryTest, OnlyLocalFilesAreAccepted) {
  RecordingHistory history(storage());
  history.addAudio(QUrl("https://example.com/a.wav"), 1);
  EXPECT_EQ(history.entryCount(), 0);
  const QUrl local = recording("a.wav");
  // Unlike an invalid entry, a well-formed one with a web address is skipped by itself and the
  // local one after it still loads.
  store(QString(R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","url":"http://127.0.0.1/a.wav","type":"audio","date":1,"duration":2},)"
                R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FE","url":"%1","type":"video","date":1,"duration":2}])")
            .arg(local.toString())
            .toUtf8());
  history.load();
  ASSERT_EQ(history.entryCount(), 1);
  EXPECT_EQ(history.entries()[0].url, local);
}

TEST_F(RecordingHistoryTest, SavesReplaceTheFileByRename) {
  RecordingHistory history(storage());
  history.addAudio(recording("a.wav"), 1);
  struct stat before {};
  ASSERT_EQ(stat(dir.filePath("recording_history.json").toLocal8Bit().constData(), &before), 0);
  history.addAudio(recording("b.wav"), 1);
  struct stat after {};
  ASSERT_EQ(stat(dir.filePath("recording_history.json").toLocal8Bit().constData(), &after), 0);
  // Writing in place would keep the inode. A new file renamed over the old one exists beside it
  // first, so the numbers must differ.
  EXPECT_NE(before.st_ino, after.st_ino) << "a new file took the old one's place";
  // The three are a.wav, b.wav and the history.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3) << "no temporary file left behind";
}

namespace {
// Date and duration are pasted in as raw JSON text, so a test can pass numbers such as 1e308. The
// four-argument arg() fills the places in one pass, so a percent sign in the URL is not taken for
// a place marker.
QString entryJson(const QString& id, const QUrl& url, const QString& date = "1", const QString& duration = "2") {
  return QString(R"({"id":"%1","url":"%2","type":"audio","date":%3,"duration":%4})")
      .arg(id, url.toString(), date, duration);
}
}  // namespace

// A folder, a FIFO, an endless device or a huge file at the history's path:
// the program starts with an empty list at once, and what is not a regular
// file is still there after the next save.
TEST_F(RecordingHistoryTest, WhatIsNotASmallRegularFileLoadsNothingAndIsLeftAlone) {
  namespace fs = std::filesystem;
  const fs::path path = storage().toLocalFile().toStdString();
  const QUrl take = recording("take.wav");
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  // Opening a FIFO for reading normally waits for a writer, and /dev/zero has no end, so a plain
  // read would hang the test. The big file is valid JSON with a good entry, padded with
  // kMaxFileBytes spaces, so its size alone must keep it from loading.
  const Case cases[] = {
      {"folder", [&] { fs::create_directories(path / "inside"); }},
      {"fifo", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
      {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", path); }},
      {"file over 1 MiB",
       [&] {
         std::ofstream out(path);
         out << "[" << entryJson("6F9619FF-8B86-D011-B42D-00C04FC964FF", take).toStdString() << ","
             << std::string(RecordingHistory::kMaxFileBytes, ' ') << "]";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's object; for a symlink this removes the link, not its target.
    fs::remove_all(path);
    c.make();
    // symlink_status does not follow links, so the type noted for /dev/zero is that of the link
    // itself.
    const auto type = fs::symlink_status(path).type();
    RecordingHistory history(storage());
    history.load();
    EXPECT_EQ(history.entryCount(), 0);
    history.addAudio(take, 1);
    EXPECT_EQ(history.entryCount(), 1);
    // The oversized regular file is exempt, since a save may replace it.
    if (type != fs::file_type::regular) EXPECT_EQ(fs::symlink_status(path).type(), type);
  }
}

TEST_F(RecordingHistoryTest, AtMostFiftyEntriesAreLoaded) {
  QStringList entries;
  // All 70 recordings exist, so the cap alone shortens the list. The file is newest first, hence
  // t0 to t49 stay.
  for (int i = 0; i < 70; ++i) {
    entries << entryJson(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                         recording(QString("t%1.wav").arg(i)));
  }
  store(("[" + entries.join(',') + "]").toUtf8());
  RecordingHistory history(storage());
  history.load();
  ASSERT_EQ(history.entryCount(), RecordingHistory::kMaxEntries);
  EXPECT_EQ(history.entries().front().url.fileName(), "t0.wav");
  EXPECT_EQ(history.entries().back().url.fileName(), "t49.wav");
}

TEST_F(RecordingHistoryTest, AHistoryThatIsALinkIsWrittenThroughIt) {
  namespace fs = std::filesystem;
  const fs::path real = fs::path(dir.filePath("elsewhere").toStdString()) / "history.json";
  fs::create_directories(real.parent_path());
  const QUrl first = recording("first.wav");
  // The temporary stream closes at the end of this statement, so the bytes are in the file before
  // load reads it.
  std::ofstream(real) << "[" << entryJson("6F9619FF-8B86-D011-B42D-00C04FC964FF", first).toStdString() << "]";
  fs::create_symlink(real, storage().toLocalFile().toStdString());
  RecordingHistory history(storage());
  history.load();
  ASSERT_EQ(history.entryCount(), 1);
  history.addAudio(recording("second.wav"), 1);
  // A rename onto the link's own path would have put a regular file in its place and left the
  // target stale; reading the target directly below shows the new entry arrived there.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(storage().toLocalFile().toStdString())));
  RecordingHistory again(QUrl::fromLocalFile(QString::fromStdString(real.string())));
  again.load();
  ASSERT_EQ(again.entryCount(), 2);
  EXPECT_EQ(again.entries()[1].url, first);
}

TEST_F(RecordingHistoryTest, StoredDatesAndDurationsAreBroughtIntoRange) {
  const QUrl take = recording("take.wav");
  // Both entries are valid JSON, so they are kept and adjusted, not refused: a duration of -5
  // becomes 0, 1e308 is brought down to 1e11 or less, and the dates stay valid, far in the future
  // and before year 0.
  store(("[" + entryJson("6F9619FF-8B86-D011-B42D-00C04FC964FF", take, "1e308", "-5") + "," +
         entryJson("6F9619FF-8B86-D011-B42D-00C04FC964FE", take, "-1e308", "1e308") + "]")
            .toUtf8());
  RecordingHistory history(storage());
  history.load();
  ASSERT_EQ(history.entryCount(), 2);
  EXPECT_EQ(history.entries()[0].duration, 0.0);
  EXPECT_TRUE(history.entries()[0].date.isValid());
  EXPECT_GT(history.entries()[0].date.date().year(), 3000);
  EXPECT_TRUE(history.entries()[1].date.isValid());
  EXPECT_LT(history.entries()[1].date.date().year(), 0);
  EXPECT_TRUE(std::isfinite(history.entries()[1].duration));
  EXPECT_LE(history.entries()[1].duration, 1e11);
}

TEST(RecordingEntry, FormattedDuration) {
  // Minutes do not roll over into hours: 3725 s is 62 x 60 + 5, so "62:05". Negative and NaN
  // durations read as zero.
  const std::pair<double, const char*> cases[] = {{0, "0:00"},     {59.99, "0:59"}, {60, "1:00"},
                                                  {3725, "62:05"}, {-3, "0:00"},    {std::nan(""), "0:00"}};
  for (const auto& [seconds, text] : cases) {
    RecordingEntry e;
    e.duration = seconds;
    EXPECT_EQ(e.formattedDuration(), text) << seconds;
  }
}
