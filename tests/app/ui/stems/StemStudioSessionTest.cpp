// The studio session over a real studio model and player: import only while
// no run is under way, the track rows, saving one stem and exporting the mix
// through the dialogs.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <fstream>

#include "AudioFileReader.h"
#include "AudioSystem.h"
#include "EngineFixture.h"
#include "ScriptedDialogs.h"
#include "StemFiles.h"
#include "StemStudioSession.h"
#include "StemTrackList.h"

namespace pelorin::ui::stems {
namespace {

using pelorin::stems::ModelManager;
using pelorin::stems::StemStudioModel;

// Runs a studio session over a real model and player, a simulated audio system and scripted
// dialogs. SessionFixture owns the whole chain, and its loadStems writes three constant-valued
// stems and puts them straight into the player, so the tests of playback, rows, saving and export
// need no run. Dialog answers must be queued before the session call that asks for them. Results
// are read back from the session's properties, the models' signals and the files on disk, which
// bytesOf reads whole for comparison.
std::string bytesOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Member order matters: members are built top to bottom, so everything a constructor is handed
// stands above its user, and the session, which refers to the model and the dialogs, is destroyed
// before both.
struct SessionFixture {
  SessionFixture() : system(options()), model(models, &system, clock), session(model, dialogs) {}
  // Called while system is being built, so it may use only members declared above system; clock is
  // one of them.
  sim::AudioSystem::Options options() {
    sim::AudioSystem::Options o;
    o.clock = &clock;
    return o;
  }
  // Three stems of constant value in the player, as after a finished run.
  void loadStems() {
    std::vector<std::pair<QString, std::filesystem::path>> stems;
    // The values are exact in binary and add up to 0.875, so even the full mix stays below full
    // scale.
    const std::vector<std::pair<QString, float>> values = {{"drums", 0.25f}, {"vocals", 0.125f}, {"strings", 0.5f}};
    for (const auto& [name, value] : values) {
      const auto path = engine.scratch() / (name.toStdString() + ".wav");
      pelorin::stems::testing::writeStem(path, 4410, [value](int, std::int64_t) { return value; });
      stems.push_back({name, path});
    }
    model.player().load(stems);
  }
  std::filesystem::path stemFile(const char* name) const { return engine.scratch() / (std::string(name) + ".wav"); }

  pelorin::stems::testing::EngineFixture engine;  // no model in the data folder
  // Nothing listens on port 9 of loopback: a download fails at once.
  ModelManager models{ModelManager::modelURLFor(QStringLiteral("http://127.0.0.1:9"))};
  sim::ManualAudioClock clock;
  sim::AudioSystem system;
  StemStudioModel model;
  testing::ScriptedDialogs dialogs;
  StemStudioSession session;
};

TEST(StemStudioSessionTest, ASongIsImportedOnlyWhileNoRunIsUnderWay) {
  SessionFixture f;
  EXPECT_EQ(f.session.phase(), "idle");
  EXPECT_TRUE(f.session.importEnabled());
  std::vector<std::pair<QString, bool>> seen;
  // Records both properties at the moment of the signal, which shows whether importEnabled already
  // agrees with the phase when a listener reads it.
  QObject::connect(&f.session, &StemStudioSession::phaseChanged,
                   [&] { seen.push_back({f.session.phase(), f.session.importEnabled()}); });

  f.dialogs.songs.push_back(std::nullopt);  // cancelled
  f.session.importSong();
  EXPECT_EQ(f.dialogs.songsAsked, 1);
  EXPECT_TRUE(seen.empty()) << "a cancelled importer changes nothing";

  // The song file is never created; the run ends at the model download.
  f.dialogs.songs.push_back(f.engine.scratch() / "song.wav");
  // Attached before the import starts, so that even an early finish is counted.
  QSignalSpy finished(&f.model, &StemStudioModel::processFinished);
  f.session.importSong();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), (std::pair<QString, bool>{"downloadingModel", false}));
  // No answer is queued for this call. The count stays at 2, the cancelled and the accepted
  // import, because the session must not open the dialog at all.
  f.session.importSong();
  EXPECT_EQ(f.dialogs.songsAsked, 2) << "no importer while the run is under way";
  // Waiting runs the event loop, which lets the failure arrive.
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, 10000));
  EXPECT_EQ(seen.back(), (std::pair<QString, bool>{"failed", true}));
  EXPECT_EQ(f.session.message(), StemStudioModel::kModelDownloadMessage);
  EXPECT_EQ(f.session.sourceName(), "song.wav");
}

TEST(StemStudioSessionTest, APlayerThatCannotStartSaysSoUntilItPlays) {
  SessionFixture f;
  f.loadStems();
  sim::HardwareDevice* speakers = f.system.hardwareDevice(f.system.defaultOutputDevice());
  ASSERT_NE(speakers, nullptr);
  speakers->setAlive(false);  // unplugged: the output cannot start
  QSignalSpy changed(&f.session, &StemStudioSession::playbackMessageChanged);
  EXPECT_TRUE(f.session.playbackMessage().isEmpty());
  f.session.togglePlay();
  EXPECT_FALSE(f.session.isPlaying());
  EXPECT_EQ(f.session.playbackMessage(), "No se pudo reproducir: la salida de audio no está disponible.");
  // One signal for the message appearing; the second, below, is for its clearing once playback
  // starts.
  EXPECT_EQ(changed.count(), 1);

  speakers->setAlive(true);
  f.session.togglePlay();
  EXPECT_TRUE(f.session.isPlaying());
  EXPECT_TRUE(f.session.playbackMessage().isEmpty());
  EXPECT_EQ(changed.count(), 2);
}

TEST(StemStudioSessionTest, TrackRowsFollowThePlayerInPlace) {
  SessionFixture f;
  auto* list = f.session.tracks();
  // Both spies are attached before the load, and the reset count is read again after it, so only
  // resets caused by the edits can fail the later check.
  QSignalSpy resets(list, &QAbstractItemModel::modelReset);
  QSignalSpy changes(list, &QAbstractItemModel::dataChanged);
  f.loadStems();
  ASSERT_EQ(list->rowCount(), 3);
  // Rows keep the load order: drums 0, vocals 1, strings 2. A plain QModelIndex does not survive a
  // reset, so this one is taken after the load and can be reused below only because edits leave
  // the rows in place.
  const QModelIndex strings = list->index(2, 0);
  EXPECT_EQ(list->data(strings, StemTrackList::NameRole), "Strings");
  EXPECT_EQ(list->data(strings, StemTrackList::ColorIndexRole), -1);
  EXPECT_EQ(list->data(list->index(0, 0), StemTrackList::NameRole), "Batería");
  const auto& drumPeaks = f.model.player().tracks().front().peaks;
  EXPECT_EQ(list->data(list->index(0, 0), StemTrackList::PeaksRole).value<QList<float>>(),
            QList<float>(drumPeaks.begin(), drumPeaks.end()));
  EXPECT_FALSE(drumPeaks.empty());
  const auto resetsAfterLoad = resets.count();

  f.session.toggleMute("vocals");
  f.session.toggleSolo("drums");
  f.session.setVolume("strings", 1.25);
  EXPECT_EQ(resets.count(), resetsAfterLoad) << "edits keep the rows";
  // At least one change per edit; an edit may announce more than one.
  EXPECT_GE(changes.count(), 3);
  EXPECT_TRUE(list->data(list->index(1, 0), StemTrackList::MutedRole).toBool());
  EXPECT_TRUE(list->data(list->index(0, 0), StemTrackList::SoloedRole).toBool());
  EXPECT_DOUBLE_EQ(list->data(strings, StemTrackList::VolumeRole).toDouble(), 1.25);
}

TEST(StemStudioSessionTest, SavingAStemCopiesItsFileUnderItsName) {
  SessionFixture f;
  f.loadStems();
  const auto destination = f.engine.scratch() / "out" / "Batería.wav";
  std::filesystem::create_directories(destination.parent_path());
  // The temporary stream closes at the end of the statement, so the old content is on disk before
  // the save.
  std::ofstream(destination) << "an older file";
  // One answer per dialog, in the order of the saves: drums, strings, vocals. The unknown stem at
  // the end gets none, since it must not ask.
  f.dialogs.destinations = {destination, std::nullopt, f.stemFile("vocals")};
  f.session.saveStem("drums");
  EXPECT_EQ(bytesOf(destination), bytesOf(f.stemFile("drums"))) << "replaces the file that was there";
  EXPECT_TRUE(std::filesystem::exists(f.stemFile("drums"))) << "the stem file stays";

  f.session.saveStem("strings");  // cancelled
  // Read before the save: a copy that emptied its destination first would destroy its own source
  // here.
  const auto vocals = bytesOf(f.stemFile("vocals"));
  f.session.saveStem("vocals");  // onto the stem file itself
  EXPECT_EQ(bytesOf(f.stemFile("vocals")), vocals) << "saving a stem onto itself keeps it";
  f.session.saveStem("nobody");
  EXPECT_EQ(f.dialogs.proposed, (QStringList{"Batería.wav", "Strings.wav", "Vocales.wav"}));
}

TEST(StemStudioSessionTest, TheMixIsExportedUnderMezclaAndFailuresAreQuiet) {
  SessionFixture f;
  f.loadStems();
  const auto mix = f.engine.scratch() / "mix.wav";
  // Leaves drums and vocals audible: 0.25 + 0.125 = 0.375 in every frame, so any frame could be
  // checked.
  f.session.toggleMute("strings");
  f.dialogs.destinations = {mix};
  f.session.exportMix();
  EXPECT_EQ(f.dialogs.proposed, QStringList{"mezcla.wav"});
  audiograph::AudioFileReader reader(mix);
  const auto planes = reader.readAll();
  ASSERT_EQ(planes.size(), 2u);
  ASSERT_EQ(planes[0].size(), 4410u);
  // The tolerance is one step of 16-bit audio.
  EXPECT_NEAR(planes[0][100], 0.375f, 1.0 / 32768);

  // Strings is still muted from above; toggling it again would make it audible.
  for (const char* stem : {"drums", "vocals"}) f.session.toggleMute(stem);
  const auto silent = f.engine.scratch() / "silent.wav";
  f.dialogs.destinations = {silent};
  EXPECT_NO_THROW(f.session.exportMix());
  EXPECT_FALSE(std::filesystem::exists(silent)) << "nothing audible: nothing written, nothing reported";
}

}  // namespace
}  // namespace pelorin::ui::stems
