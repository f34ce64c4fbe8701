// The studio model end to end with the real engine and a tiny six-stem
// model, each stage's failure as the user sees it, a model the engine
// cannot load, quitting while the engine starts, and the run folders a
// killed program leaves.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "AudioFileReader.h"
#include "AudioSystem.h"
#include "EngineFixture.h"
#include "ModelDownloadServer.h"
#include "PaddedModel.h"
#include "RunFolders.h"
#include "StemFiles.h"
#include "StemStudioModel.h"
#include "log/Logger.h"

namespace pelorin::stems {
namespace {

using Kind = StemStudioModel::Phase::Kind;
using Phase = StemStudioModel::Phase;

// Tests that call this start with a model in place and go straight past the download. Without it
// an import begins with the downloadingModel phase.
void placePaddedModel() { testing::placePaddedModel(VELTRUM_SEPARATION_MODEL_SCRIPT); }

// The order of the members matters: the model manager takes the server's address, the audio system
// is given the clock's address through options(), and the studio uses the manager, the system and
// the clock. Each has to be built before its user and is destroyed after it.
struct StudioFixture {
  // Quick polls unless the test is about the interval the user gets.
  explicit StudioFixture(bool quickPolls = true) : system(options()), studio(models, &system, clock) {
    if (quickPolls) studio.setPollInterval(20);
    // Keeps the phases in the order the user would see them, so that tests can check the way to a
    // result as well as the result.
    QObject::connect(&studio, &StemStudioModel::phaseChanged, [this] { phases.push_back(studio.phase()); });
  }
  sim::AudioSystem::Options options() {
    sim::AudioSystem::Options o;
    o.clock = &clock;
    return o;
  }
  // True means that the import ended within 60 s, not that it succeeded; callers check the phase
  // for that. The spy is made before process() so that an end signalled during the call is counted
  // too.
  bool run(const std::filesystem::path& song) {
    QSignalSpy finished(&studio, &StemStudioModel::processFinished);
    studio.process(song);
    return QTest::qWaitFor([&] { return finished.count() > 0; }, 60000);
  }
  // Makes a stereo sine with ffmpeg, which picks the file format from the name's extension:
  // "song.mp3" has to be decoded, "a.wav" does not. The rate of 32000 Hz is unlike the common
  // 44100, so a decoder that resamples is noticed.
  std::filesystem::path tone(const char* name, int seconds = 1) {
    const auto path = engine.scratch() / name;
    const std::string command = "ffmpeg -loglevel error -y -f lavfi -i 'sine=frequency=330:duration=" +
                                std::to_string(seconds) + "' -ac 2 -ar 32000 '" + path.string() + "'";
    // Throwing ends the test with the command as its message, rather than letting it go on with a
    // file that is not there.
    if (std::system(command.c_str()) != 0) throw std::runtime_error(command);
    return path;
  }

  testing::EngineFixture engine;
  testing::ModelDownloadServer server;
  ModelManager models{ModelManager::modelURLFor(QString::fromStdString(server.address()))};
  sim::ManualAudioClock clock;
  sim::AudioSystem system;
  StemStudioModel studio;
  std::vector<Phase> phases;
};

std::vector<std::filesystem::path> temporaries(const char* prefix) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
    if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
  return found;
}

TEST(StemStudioModelTest, AnMp3IsDecodedSeparatedAndLoaded) {
  StudioFixture f;
  f.engine.realEngine(VELTRUM_EXECUTABLE);
  placePaddedModel();
  const auto song = f.tone("song.mp3");
  // The system's temporary folder may hold songs of other programs or earlier runs, so the test
  // compares before and after instead of expecting none.
  const auto before = temporaries("stemstudio-src-");
  ASSERT_TRUE(f.run(song));
  ASSERT_EQ(f.studio.phase().kind, Kind::ready) << f.studio.phase().message.toStdString();
  EXPECT_EQ(f.studio.sourceName(), "song.mp3");
  // Keeps the indexes below in range. A passing run has at least four phases: entry 1 has progress
  // 0 and the one before the last has progress 1, so they cannot be the same entry.
  ASSERT_GE(f.phases.size(), 3u);
  EXPECT_EQ(f.phases.front(), (Phase{Kind::preparing}));
  EXPECT_EQ(f.phases[1], (Phase{Kind::separating, 0}));
  EXPECT_EQ(f.phases[f.phases.size() - 2], (Phase{Kind::separating, 1}));
  ASSERT_TRUE(f.studio.analysis());
  EXPECT_TRUE(f.studio.analysis()->peakDb);
  std::vector<QString> names;
  for (const auto& track : f.studio.player().tracks()) names.push_back(track.id);
  EXPECT_EQ(names, (std::vector<QString>{"drums", "bass", "other", "vocals", "guitar", "piano"}));
  // The tone lasts 1 s; the margin allows for what the MP3 round trip may trim.
  EXPECT_GT(f.studio.player().duration(), 0.9);
  EXPECT_EQ(temporaries("stemstudio-src-"), before) << "the decoded song is removed after its job";
}

TEST(StemStudioModelTest, DecodingMakesSixteenBitWavAtTheSongsOwnFormat) {
  StudioFixture f;
  const auto wav = f.engine.scratch() / "Loud.WAV";
  // The content is not audio, so getting the same path back shows that the extension decides, in
  // capitals too, and that a WAV is passed on without being opened as sound.
  std::ofstream(wav) << "not even read";
  EXPECT_EQ(StemStudioModel::decodeToWav(wav), wav);
  // The decoded file belongs to the caller, which is why the test removes it at the end.
  const auto decoded = StemStudioModel::decodeToWav(f.tone("song.mp3"));
  EXPECT_TRUE(decoded.filename().string().starts_with("stemstudio-src-"));
  audiograph::AudioFileReader reader(decoded);
  EXPECT_EQ(reader.sampleRate(), 32000);
  EXPECT_EQ(reader.channelCount(), 2);
  std::ifstream header(decoded, std::ios::binary);
  std::string bytes(36, '\0');
  // In a plain WAV header the bits per sample are a little-endian number in bytes 34 and 35. For
  // 16 the low byte, at 34, holds the whole value.
  header.read(bytes.data(), 36);
  EXPECT_EQ(static_cast<int>(bytes[34]), 16) << "bits per sample";
  std::filesystem::remove(decoded);
}

TEST(StemStudioModelTest, ASongWithADamagedStretchIsDecodedAroundIt) {
  StudioFixture f;
  const auto song = f.tone("song.mp3");
  std::string bytes;
  {
    std::ifstream in(song, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The cuts below are at bytes 4000 and 4700, which must lie well inside the song.
  ASSERT_GT(bytes.size(), 6000u);
  // 700 bytes written twice, as a broken copy leaves them: the frames the
  // seams cut are lost, the rest of the song is not.
  const auto damaged = f.engine.scratch() / "damaged.mp3";
  // Writes bytes 0 to 4699 and then everything from 4000 on, so the file is 700 bytes longer than
  // the song. The stream is a temporary: it is closed at the end of the statement, before the
  // decoder opens the file.
  std::ofstream(damaged, std::ios::binary) << bytes.substr(0, 4700) << bytes.substr(4000);
  const auto decoded = StemStudioModel::decodeToWav(damaged);
  audiograph::AudioFileReader reader(decoded);
  // Samples of the first channel divided by the rate give seconds. A decode that gave up at the
  // damage would fall short of the 1 s tone.
  EXPECT_GT(static_cast<double>(reader.readAll().at(0).size()) / reader.sampleRate(), 0.9);
  std::filesystem::remove(decoded);
}

// An engine on loopback that takes the job and reports it running at a
// quarter, counting how often it is asked.
struct RunningJobEngine {
  RunningJobEngine() {
    server.Post("/separate", [](const httplib::Request&, httplib::Response& answer) {
      answer.set_content(R"({"job_id":"j1"})", "application/json");
    });
    server.Get("/jobs/j1", [this](const httplib::Request&, httplib::Response& answer) {
      // Counted on the server's thread and read on the test's, hence the atomic.
      asked.fetch_add(1);
      answer.set_content(R"({"id":"j1","status":"running","progress":0.25,"stems":[]})", "application/json");
    });
    // Binding comes before the thread starts, so the port is known as soon as the constructor
    // returns and can be written into the fake engine's script.
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
  }
  ~RunningJobEngine() {
    // Stopping makes listen_after_bind() return; joining first would wait for ever.
    server.stop();
    thread.join();
  }
  httplib::Server server;
  std::atomic<int> asked{0};
  int port = 0;
  std::thread thread;
};

// The timer that is counting down to the next question, or null while there is none, for instance
// while an answer is awaited. The name alone is not enough, since a timer of that name may be
// there but not running.
QTimer* runningPollTimer(StemStudioModel& studio) {
  for (QTimer* timer : studio.findChildren<QTimer*>("jobPollTimer"))
    if (timer->isActive()) return timer;
  return nullptr;
}

// While the engine works, the window's progress is refreshed every 0.3 s.
TEST(StemStudioModelTest, ARunningJobIsAskedAboutEveryThreeTenthsOfASecond) {
  // Declared before the fixture and so destroyed after it: the studio has stopped asking by the
  // time the server goes.
  RunningJobEngine engine;
  StudioFixture f(false);
  placePaddedModel();
  // The script announces the port of the server in this test and then stays alive as the process
  // to be watched. The studio takes it for the engine, but its requests reach RunningJobEngine.
  f.engine.fakeEngine("echo 'VELTRUM_LISTENING 127.0.0.1:" + std::to_string(engine.port) + "'; exec sleep 120");
  // The job stays at a quarter and does not finish, so process() is called directly; run() would
  // wait its full 60 s.
  f.studio.process(f.tone("a.wav"));
  QTimer* next = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (next = runningPollTimer(f.studio)) != nullptr; }, 60000))
      << f.studio.phase().message.toStdString();
  // A timer that waits for the next question means that the first answer is in, so its progress is
  // already shown.
  EXPECT_EQ(f.studio.phase(), (Phase{Kind::separating, 0.25}));
  EXPECT_EQ(next->interval(), 300);
  // The timer leads to the next question, and to another wait like it.
  const int asked = engine.asked.load();
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine.asked.load() > asked; }, 60000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return (next = runningPollTimer(f.studio)) != nullptr; }, 60000));
  EXPECT_EQ(next->interval(), 300);
}

TEST(StemStudioModelTest, EachStageFailsWithItsOwnMessage) {
  struct Case {
    const char* name;
    // Puts in place what the stages before the failing one need, and returns the song to import.
    std::function<std::filesystem::path(StudioFixture&)> setUp;
    QString message;
    std::string logged;
  };
  const std::vector<Case> cases = {
      {"model download",
       [](StudioFixture& f) {
         // No model is placed in this case, so the import has to ask the server, which answers
         // 404.
         f.server.setMode(testing::ModelDownloadServer::Mode::notFound, 1000);
         return f.tone("a.mp3");
       },
       StemStudioModel::kModelDownloadMessage, "Stem Studio model download failed: HTTP status 404"},
      {"decode",
       [](StudioFixture& f) {
         placePaddedModel();
         // The .mp3 extension sends the file to the decoder, which cannot make sound of it. The
         // model is in place, so the download is not what fails.
         std::ofstream(f.engine.scratch() / "junk.mp3") << "junk";
         return f.engine.scratch() / "junk.mp3";
       },
       StemStudioModel::kDecodeMessage, "Stem Studio decode failed: "},
      {"missing engine",
       [](StudioFixture& f) {
         placePaddedModel();
         // A WAV skips decoding and no engine is set up, so the lookup of the engine is the first
         // thing that can fail.
         return f.tone("a.WAV");
       },
       "No se encontró el motor veltrum.", "Stem Studio separation failed: No se encontró el motor veltrum."},
      {"silent engine",
       [](StudioFixture& f) {
         placePaddedModel();
         f.engine.fakeEngine("exec sleep 30");
         // The engine says nothing, so the start ends at this limit; at the usual one the case
         // would take two minutes.
         f.studio.client().setStartupTimeout(std::chrono::milliseconds(300));
         return f.tone("a.wav");
       },
       "El motor tardó demasiado en iniciar.", "Stem Studio separation failed: El motor tardó demasiado en iniciar."},
      {"job error",
       [](StudioFixture& f) {
         placePaddedModel();
         f.engine.realEngine(VELTRUM_EXECUTABLE);
         // As a .wav it passes the decode stage unread and is refused by the engine itself, as a
         // failed job.
         std::ofstream(f.engine.scratch() / "broken.wav") << "RIFF but not really";
         return f.engine.scratch() / "broken.wav";
       },
       StemStudioModel::kSeparationMessage, "Stem Studio separation failed: La separación falló: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto sink = std::make_shared<log::CaptureSink>();
    StudioFixture f;
    const auto song = c.setUp(f);
    // Set after the case's preparation, so that the log holds the messages of the import alone.
    log::setSink(sink);
    ASSERT_TRUE(f.run(song));
    log::setSink(nullptr);
    EXPECT_EQ(f.studio.phase(), (Phase{Kind::failed, 0, c.message}));
    const auto messages = sink->messages();
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                            [&](const std::string& m) { return m.starts_with(c.logged); }))
        << ::testing::PrintToString(messages);
    if (std::string(c.name) == "model download")
      EXPECT_EQ(f.phases.front(), (Phase{Kind::downloadingModel, 0}));
    // With no process there, the decode must have come before the engine's start.
    if (std::string(c.name) == "decode") EXPECT_EQ(f.studio.client().process(), nullptr) << "no engine started";
    EXPECT_FALSE(f.studio.analysis());
  }
}

// Points the temporary folder at a folder of the test's own while it lives.
struct OwnTemporaryFolder {
  explicit OwnTemporaryFolder(const std::filesystem::path& folder) : folder(folder) {
    std::filesystem::create_directories(folder);
    // On this platform the standard library takes the temporary folder from TMPDIR. Programs
    // started while the variable is set inherit it as well.
    setenv("TMPDIR", folder.c_str(), 1);
  }
  ~OwnTemporaryFolder() { unsetenv("TMPDIR"); }
  // Everything in it: the studio's entries, and nothing of the engine's.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    // A directory is listed in no fixed order; sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::filesystem::path folder;
};

TEST(StemStudioModelTest, AModelTheEngineCannotLoadIsSetAsideAndFetchedAtTheNextImport) {
  StudioFixture f;
  // Lies inside the engine fixture's scratch folder, so it is made after the fixture and goes
  // before it.
  const OwnTemporaryFolder temporary(f.engine.scratch() / "tmp");
  placePaddedModel();
  // The engine is called as "serve --port 0 --model <path>", so $5 is the model's path. An error
  // that names the model, with exit status 1, is what the client takes for a model that cannot be
  // loaded.
  f.engine.fakeEngine("echo \"Error: ort: Load model from $5 failed: Protobuf parsing failed.\" >&2; exit 1");
  const auto song = f.tone("a.wav");
  ASSERT_TRUE(f.run(song));
  EXPECT_EQ(f.studio.phase(),
            (Phase{Kind::failed, 0,
                   "El modelo de separación estaba dañado. Se descargará de nuevo la próxima vez que importes una "
                   "canción."}));
  // The file is moved to another name in the same folder, not deleted. With its usual name free,
  // the next import finds no model and downloads one.
  EXPECT_FALSE(std::filesystem::exists(ModelManager::modelFileURL()));
  EXPECT_TRUE(std::filesystem::exists(ModelManager::modelFileURL().parent_path() / ModelManager::kDamagedModelName));
  EXPECT_TRUE(temporary.entries().empty()) << "the failed run's folder is removed";

  // Forgets the first import's phases, so that the front is the first phase of the second.
  f.phases.clear();
  ASSERT_TRUE(f.run(song));
  // The first import found the placed model and asked for nothing, so the one request belongs to
  // the second. How that import ends does not matter here.
  EXPECT_EQ(f.server.requests(), 1) << "the next import downloads the model again";
  ASSERT_FALSE(f.phases.empty());
  EXPECT_EQ(f.phases.front(), (Phase{Kind::downloadingModel, 0}));
}

TEST(StemStudioModelTest, ReleasingTheStudioWhileTheEngineStartsReturnsAtOnce) {
  StudioFixture f;
  placePaddedModel();
  const auto started = f.engine.scratch() / "engine.pid";
  // The id is written to another name and then moved, so the file appears with its content
  // complete. The exec keeps the shell's process id, so the number is also that of the sleeping
  // engine.
  f.engine.fakeEngine("echo $$ > '" + started.string() + ".tmp'; mv '" + started.string() + ".tmp' '" +
                      started.string() + "'; exec sleep 300");
  // A studio apart from the fixture's, so that the test can destroy it in the middle of a start.
  auto studio = std::make_unique<StemStudioModel>(f.models, &f.system, f.clock);  // start-up limit: 120 s
  studio->process(f.tone("a.wav"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(started); }, 20000));
  pid_t engine = 0;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (std::ifstream(started) >> engine) && engine > 0; }, 20000));
  const auto before = std::chrono::steady_clock::now();
  studio.reset();
  // Far below the 120 s limit: a destructor that waited for the start to end would take longer
  // than this.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(20)) << "held by the start-up wait";
  // Signal 0 only asks whether the process exists. A zombie still does, so ESRCH means that the
  // engine has ended and was also waited for.
  EXPECT_TRUE(QTest::qWaitFor([&] { return kill(engine, 0) == -1 && errno == ESRCH; }, 20000))
      << "the engine is told to stop and reaped";
}

TEST(StemStudioModelTest, RunFoldersOfAProgramThatEndedGoAtTheNextStart) {
  pelorin::testing::TemporaryFolder scratch;
  const auto tmp = scratch.path();
  // A child that ends at once and is waited for gives the id of a process known to be over. It
  // leaves through _exit so that it does not run the test program's own clean-up.
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  // Makes a run folder with one stem and an owner record. The record's first line is the owner's
  // process id and start time; further lines name files outside the folder that belong to the run.
  auto folderWithRecord = [&](const std::string& name, const std::string& record) {
    std::filesystem::create_directory(tmp / name);
    std::ofstream(tmp / name / "drums.wav") << "stem";
    std::ofstream(tmp / name / kOwnerRecordName) << record;
  };
  // The start time goes with the id because the system hands ids out again; the two together name
  // one process.
  const std::string self = std::to_string(getpid()) + " " + std::to_string(processStartTime(getpid()));
  // The owner is gone, so the folder goes and the decoded song named in its record goes with it.
  // The record names keep.txt too, but that is not one of the studio's files and has to stay.
  folderWithRecord("stemstudio-DEAD", std::to_string(dead) + " 12345\n" + (tmp / "stemstudio-src-DEAD.wav").string() +
                                          "\n" + (tmp / "keep.txt").string() + "\n");
  folderWithRecord("stemstudio-REUSED", std::to_string(getpid()) + " 1\n");  // this pid, another start
  folderWithRecord("stemstudio-LIVE", self + "\n");
  // Nothing says who owns this folder, so it is left alone.
  std::filesystem::create_directory(tmp / "stemstudio-NORECORD");
  std::ofstream(tmp / "stemstudio-src-DEAD.wav") << "song";
  std::ofstream(tmp / "keep.txt") << "not the studio's";
  const auto made = makeRunFolder(tmp);
  // Noting a file adds to the record and must not spoil the owner's line: the folder still has to
  // count as that of a running program below.
  noteRunFile(made, tmp / "stemstudio-src-MADE.wav");

  // The two are DEAD, whose process has ended, and REUSED, whose id is in use but by a process
  // with another start time.
  EXPECT_EQ(removeStaleRunFolders(tmp), 2);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(tmp)) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"keep.txt", made.filename().string(), "stemstudio-LIVE",
                                            "stemstudio-NORECORD"}));
  EXPECT_TRUE(made.filename().string().starts_with("stemstudio-"));
  EXPECT_TRUE(processRuns(getpid(), processStartTime(getpid())));
  // The start time given is that of a live process, but the id is not, and both have to fit.
  EXPECT_FALSE(processRuns(dead, processStartTime(getpid())));
}

TEST(StemStudioModelTest, AFinishedRunsFolderCarriesItsOwnerAndAFailedRunsGoes) {
  StudioFixture f;
  const OwnTemporaryFolder temporary(f.engine.scratch() / "tmp");
  f.engine.realEngine(VELTRUM_EXECUTABLE);
  placePaddedModel();
  ASSERT_TRUE(f.run(f.tone("song.mp3")));
  ASSERT_EQ(f.studio.phase().kind, Kind::ready) << f.studio.phase().message.toStdString();
  // The tracks are played from the files in the run's folder, so the first track's path leads to
  // it.
  const auto folder = std::filesystem::path(f.studio.player().tracks().front().url).parent_path();
  EXPECT_EQ(folder.parent_path(), temporary.folder);
  std::ifstream record(folder / kOwnerRecordName);
  long pid = 0;
  // The record begins with the owner's process id, which is this test program's.
  record >> pid;
  EXPECT_EQ(pid, getpid());
  EXPECT_EQ(temporary.entries(), std::vector<std::string>{folder.filename()}) << "the decoded song is gone";

  std::ofstream(f.engine.scratch() / "broken.wav") << "RIFF but not really";
  // The second import gets a folder of its own, which goes when the job fails. The first one's
  // stays, since its stems are the ones loaded.
  ASSERT_TRUE(f.run(f.engine.scratch() / "broken.wav"));
  EXPECT_EQ(f.studio.phase().kind, Kind::failed);
  EXPECT_EQ(temporary.entries(), std::vector<std::string>{folder.filename()}) << "only the loaded stems' folder";
}

}  // namespace
}  // namespace pelorin::stems
