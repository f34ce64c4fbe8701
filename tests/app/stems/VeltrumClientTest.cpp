// The engine client against fake engines (shell scripts) and the real
// engine with a tiny model: start-up, the listening line, the job protocol,
// a model the engine cannot load, releasing the client while it waits, and
// the engine process's end (released, killed, or orphaned by its program).
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

// The variables of this process, which the orphaning test copies for the helper program it starts.
extern char** environ;

#include "EngineFixture.h"
#include "ListeningLine.h"
#include "StemStudioAvailability.h"
#include "TemporaryFolder.h"
#include "VeltrumClient.h"

namespace pelorin::stems {
namespace {

using Kind = VeltrumError::Kind;
using testing::EngineFixture;

// Signal 0 delivers nothing and only asks whether the process exists. A zombie still counts as
// existing, so this turns true when the process has ended and has also been waited for.
bool reaped(pid_t pid) { return kill(pid, 0) == -1 && errno == ESRCH; }

// Waits (up to a generous limit) for a condition that another process or
// thread brings about.
bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tried before the clock is looked at, so it is checked at least once whatever
  // the limit.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A file that cannot be opened reads as an empty text.
std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ListeningLineTest, ReadsThePortOfTheFirstLine) {
  struct Case {
    std::string text;
    std::optional<std::uint16_t> port;
  };
  // Lines before the marker are skipped, and the first line with it decides: port 5000 wins over
  // the 6000 after it. In "[::1]:8080" the port follows the last colon. Blanks around the number
  // and a plus sign are accepted, other characters are not. The port has to lie between 1 and
  // 65535, so 0, 70000 and a number too long for any integer give none. A final line break is not
  // needed.
  const std::vector<Case> cases = {
      {"VELTRUM_LISTENING 127.0.0.1:50123\n", 50123},
      {"loading\nVELTRUM_LISTENING [::1]:8080", 8080},
      {"VELTRUM_LISTENING 127.0.0.1:", std::nullopt},
      {"VELTRUM_LISTENING 127.0.0.1: 5000 \t\r\nVELTRUM_LISTENING 1.2.3.4:6000\n", 5000},
      {"VELTRUM_LISTENING host:abc\n", std::nullopt},
      {"VELTRUM_LISTENING \n\n127.0.0.1:+7000\n", 7000},
      {"VELTRUM_LISTENING x:5000\xE2\x80\xA8rest", 5000},
      {"VELTRUM_LISTENING x:99999999999999999999", std::nullopt},
      {"VELTRUM_LISTENING x:0", std::nullopt},
      {"VELTRUM_LISTENING x:70000", std::nullopt},
      {"VELTRUM_LISTENING x:-5", std::nullopt},
      {"VELTRUM_LISTENING", std::nullopt},
      {"VELTRUM_LISTENING 127.0.0.1:5x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseListeningLine(c.text), c.port) << c.text;
  // C3 A9 is a complete two-byte character. C3 alone and E2 80 are characters cut short, as
  // happens when output is read in pieces, and FF cannot occur in UTF-8.
  EXPECT_TRUE(isValidUtf8("abc \xC3\xA9"));
  EXPECT_FALSE(isValidUtf8("abc \xC3"));
  EXPECT_FALSE(isValidUtf8("\xE2\x80"));
  EXPECT_FALSE(isValidUtf8("\xFF"));
}

TEST(StemStudioAvailabilityTest, MachinesWithTheRuntimeAndTheForcingSetting) {
  for (const char* machine : {"x86_64", "aarch64", "arm64"}) EXPECT_TRUE(isStemStudioAvailableOn(machine)) << machine;
  for (const char* machine : {"i686", "armv7l", "riscv64", ""}) EXPECT_FALSE(isStemStudioAvailableOn(machine)) << machine;
  // The setting wins over the machine in both directions. Once it is removed, the processor type
  // decides again.
  setenv(kStemStudioAvailableSetting, "0", 1);
  EXPECT_FALSE(isStemStudioAvailable());
  setenv(kStemStudioAvailableSetting, "1", 1);
  EXPECT_TRUE(isStemStudioAvailable());
  unsetenv(kStemStudioAvailableSetting);
#if defined(__x86_64__) || defined(__aarch64__)
  EXPECT_TRUE(isStemStudioAvailable());
#endif
}

TEST(VeltrumClientTest, JobStatesDecodeAsTheEngineWritesThem) {
  const std::string stems = R"("stems":[{"name":"vocals","path":"/t/vocals.wav"}])";
  struct Case {
    std::string body;
    bool decodes;
  };
  // The id, status, progress and stems are required, and a stem needs both its name and its path.
  // The analysis values may be missing, but one of the wrong type, such as a bpm of "fast",
  // rejects the whole record. Whole numbers are accepted where fractions are possible, as in a
  // progress of 1. The first two cases are looked at again by index below, so they have to stay in
  // front.
  const std::vector<Case> cases = {
      {R"({"id":"a","status":"done","progress":1,)" + stems +
           R"(,"error":null,"bpm":120.5,"key":"C# Minor","key_confidence":0.75,"lufs":-14,"peak_db":-0.5})",
       true},
      {R"({"id":"a","status":"running","progress":0.5,"stems":[]})", true},
      {R"({"id":"a","status":"queued","progress":0})", false},             // no stems
      {R"({"id":"a","status":"done","progress":"1","stems":[]})", false},  // progress not a number
      {R"({"id":1,"status":"done","progress":1,"stems":[]})", false},
      {R"({"id":"a","status":"done","progress":1,"stems":[],"bpm":"fast"})", false},
      {R"({"id":"a","status":"done","progress":1,"stems":[{"name":"drums"}]})", false},
      {R"({"error":"no such job"})", false},
      {"not json", false},
      {"[]", false},
  };
  for (const auto& c : cases) EXPECT_EQ(VeltrumClient::decodeJobState(c.body).has_value(), c.decodes) << c.body;
  const auto full = VeltrumClient::decodeJobState(cases[0].body);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->stems, (std::vector<VeltrumClient::StemFile>{{"vocals", "/t/vocals.wav"}}));
  // An error given as null reads the same as no error at all.
  EXPECT_FALSE(full->error);
  EXPECT_EQ(full->bpm, 120.5);
  EXPECT_EQ(full->key, "C# Minor");
  EXPECT_EQ(full->keyConfidence, 0.75);
  EXPECT_EQ(full->lufs, -14);
  EXPECT_EQ(full->peakDb, -0.5);
  const auto bare = VeltrumClient::decodeJobState(cases[1].body);
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->bpm || bare->key || bare->keyConfidence || bare->lufs || bare->peakDb || bare->error);
}

TEST(VeltrumClientTest, ErrorsReadAsTheUserSeesThem) {
  EXPECT_EQ(VeltrumError{Kind::binaryNotFound}.errorDescription(), "No se encontró el motor veltrum.");
  EXPECT_EQ(VeltrumError{Kind::modelNotFound}.errorDescription(), "No se encontró el modelo de separación.");
  EXPECT_EQ(VeltrumError{Kind::startTimeout}.errorDescription(), "El motor tardó demasiado en iniciar.");
  EXPECT_EQ(VeltrumError{Kind::badResponse}.errorDescription(), "Respuesta inválida del motor.");
  // Here the detail is part of what the user reads.
  EXPECT_EQ((VeltrumError{Kind::jobFailed, "x"}.errorDescription()), "La separación falló: x");
}

TEST(VeltrumClientTest, LookupsComeInOrderBeforeAnythingStarts) {
  EngineFixture f;
  VeltrumClient client;
  // Both are missing, and the engine is reported: it is looked up before the model.
  EXPECT_EQ(client.ensureRunning().error().kind, Kind::binaryNotFound) << "no engine, no model";
  f.fakeEngine("exit 0");
  // The engine is there now, so the model's absence shows. The script would end at once, but it is
  // not launched.
  EXPECT_EQ(client.ensureRunning().error().kind, Kind::modelNotFound);
  EXPECT_EQ(client.process(), nullptr);
  // Without a started engine there is no port to ask, so both requests fail on their own.
  EXPECT_EQ(client.startJob("/a.wav", "/out").error().kind, Kind::badResponse) << "no port yet";
  EXPECT_EQ(client.fetchJobState("x").error().kind, Kind::badResponse);
}

TEST(VeltrumClientTest, FakeEnginesStartOrFailAsTheirOutputSays) {
  // Only the silent engine waits for its timeout; the others end their
  // start as soon as their output says, however long a loaded machine takes.
  struct Case {
    const char* name;
    std::string script;
    std::optional<std::uint16_t> port;
    std::chrono::milliseconds timeout = std::chrono::seconds(30);
  };
  // The split line arrives in two writes 0.2 s apart and has to be put together again. The chatty
  // engine writes 2 MB to its error output before it announces itself, far more than a pipe holds:
  // if the client did not read that output, the engine would block and the line would not come.
  // Each exec keeps the process id, so the engine the client watches is the sleeping process
  // itself.
  const std::vector<Case> cases = {
      {"split line", "printf 'loading\\nVELTRUM_LIS'; sleep 0.2; printf 'TENING 127.0.0.1:5000\\n'; exec sleep 30",
       5000},
      {"chatty stderr", "head -c 2000000 /dev/zero >&2; echo 'VELTRUM_LISTENING 127.0.0.1:5001'; exec sleep 30", 5001},
      {"early exit", "echo 'cannot load model' >&2; exit 3", std::nullopt},
      {"silence", "exec sleep 30", std::nullopt, std::chrono::milliseconds(1500)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture f;
    f.fakeEngine(c.script);
    f.model();
    // Lives outside the client's scope, so that the engine can be looked for after the client is
    // gone.
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    {
      VeltrumClient client;
      client.setStartupTimeout(c.timeout);
      const auto started = client.ensureRunning();
      if (c.port) {
        ASSERT_TRUE(started) << started.error().errorDescription();
        EXPECT_EQ(client.port(), c.port);
        pid = client.process()->pid();
        EXPECT_FALSE(reaped(pid));
        EXPECT_TRUE(client.ensureRunning()) << "a second call launches nothing";
        EXPECT_EQ(client.process()->pid(), pid);
      } else {
        ASSERT_FALSE(started);
        // An engine that exits before it announces itself and one that stays silent give the same
        // kind of error; the elapsed time checked below tells them apart.
        EXPECT_EQ(started.error().kind, Kind::startTimeout);
        EXPECT_EQ(client.process(), nullptr) << "a failed start is terminated and reaped";
      }
    }
    // The id stays 0 in the cases where no engine came up, and those have nothing to check here.
    if (pid) EXPECT_TRUE(eventually([&] { return reaped(pid); })) << "releasing the client ends its engine";
    // Half of 30 s: the failure has to come from the engine's exit, not from the end of the
    // waiting time.
    if (std::string(c.name) == "early exit")
      EXPECT_LT(std::chrono::steady_clock::now() - start, c.timeout / 2) << "waited for the timeout";
  }
}

// An engine killed from outside is reaped at once (no zombie left while the
// client lives on), and the next call starts a new engine.
TEST(VeltrumClientTest, AKilledEngineIsReapedAtOnceAndTheNextCallStartsAnother) {
  EngineFixture f;
  f.fakeEngine("echo 'VELTRUM_LISTENING 127.0.0.1:5003'; exec sleep 30");
  f.model();
  VeltrumClient client;
  ASSERT_TRUE(client.ensureRunning());
  const pid_t first = client.process()->pid();
  // SIGKILL cannot be caught, so the engine has no chance to end in an orderly way or to tell the
  // client.
  ASSERT_EQ(kill(first, SIGKILL), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!reaped(first) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(reaped(first)) << "still a zombie";
  // The client keeps the ended process with its status until the next start, so process() is not
  // null here.
  EXPECT_TRUE(client.process()->exitStatus().has_value());

  // The old port is of no use any more: the client has to notice that its engine has ended instead
  // of reporting it as running.
  ASSERT_TRUE(client.ensureRunning());
  const pid_t second = client.process()->pid();
  EXPECT_NE(second, first);
  EXPECT_FALSE(reaped(second));
  EXPECT_FALSE(client.process()->exitStatus().has_value());
}

TEST(VeltrumClientTest, EngineGetsServeArguments) {
  EngineFixture f;
  const auto args = f.scratch() / "args";
  // Each argument is printed with a bar after it, so the borders between them show even if a path
  // has blanks. The file is written before the listening line, so it is complete by the time the
  // start has succeeded.
  f.fakeEngine("printf '%s|' \"$@\" > '" + args.string() + "'; echo 'VELTRUM_LISTENING 127.0.0.1:5002'; exec sleep 30");
  f.model();
  VeltrumClient client;
  ASSERT_TRUE(client.ensureRunning());
  std::string text;
  std::getline(std::ifstream(args), text);
  // Port 0 lets the system choose a free port, which the client then learns from the listening
  // line.
  EXPECT_EQ(text, "serve|--port|0|--model|" + modelFileURL().string() + "|");
}

// The job post as the engine receives it: a JSON body with the two paths,
// and no header of the client's own choosing (no Content-Type).
TEST(VeltrumClientTest, TheJobPostCarriesThePathsAndNoContentType) {
  httplib::Server engine;
  std::mutex mutex;
  std::optional<httplib::Request> received;
  engine.Post("/separate", [&](const httplib::Request& request, httplib::Response& answer) {
    // The handler runs on a thread of the server.
    std::lock_guard lock(mutex);
    received = request;
    answer.set_content(R"({"job_id":"j7"})", "application/json");
  });
  const int port = engine.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { engine.listen_after_bind(); });
  EngineFixture f;
  // The fake engine announces the port of the server above, so the client's post arrives there.
  f.fakeEngine("echo 'VELTRUM_LISTENING 127.0.0.1:" + std::to_string(port) + "'; exec sleep 30");
  f.model();
  {
    // The client goes before the server is stopped, so that it does not outlive the port it talks
    // to.
    VeltrumClient client;
    ASSERT_TRUE(client.ensureRunning());
    const auto job = client.startJob("/songs/a b.wav", "/tmp/out");
    ASSERT_TRUE(job) << job.error().errorDescription();
    EXPECT_EQ(*job, "j7");
  }
  engine.stop();
  serving.join();
  // The server's thread has been joined, so the request can be read without the lock.
  ASSERT_TRUE(received);
  EXPECT_FALSE(received->has_header("Content-Type")) << received->get_header_value("Content-Type");
  // With exceptions switched off, a body that is not JSON gives a discarded value, which fails the
  // comparison below instead of throwing.
  const auto body = nlohmann::json::parse(received->body, nullptr, false);
  EXPECT_EQ(body, (nlohmann::json{{"input", "/songs/a b.wav"}, {"output_dir", "/tmp/out"}}));
}

// A 16-bit stereo WAV of a short tone, made by ffmpeg.
std::filesystem::path toneWav(const std::filesystem::path& folder) {
  const auto path = folder / "tone.wav";
  const std::string command = "ffmpeg -loglevel error -y -f lavfi -i 'sine=frequency=440:duration=1' -ac 2 -ar 44100 '" +
                              path.string() + "'";
  // A failed ffmpeg ends the test here, with the command as the message.
  if (std::system(command.c_str()) != 0) throw std::runtime_error(command);
  return path;
}

// Asks every 0.1 s until the job ends or a request fails. A job that ended in error comes back as
// a state, not as an error of the call, so callers have to look at its status. When the tries run
// out the answer is a network error.
VeltrumResult<VeltrumClient::JobState> waitForJob(VeltrumClient& client, const std::string& id) {
  for (int i = 0; i < 600; ++i) {  // at most 60 s
    auto state = client.fetchJobState(id);
    if (!state || state->status == "done" || state->status == "error") return state;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::unexpected(VeltrumError{Kind::network, "the job did not end"});
}

TEST(VeltrumClientTest, RealEngineSeparatesASong) {
  EngineFixture f;
  f.realEngine(VELTRUM_EXECUTABLE);
  f.model(pelorin::testing::generatedModels(VELTRUM_SEPARATION_MODEL_SCRIPT) / "gain.onnx");
  pid_t pid = 0;
  {
    VeltrumClient client;
    ASSERT_TRUE(client.ensureRunning());
    pid = client.process()->pid();
    // Made after the engine has started; the engine gets the path with the job and reads the file
    // then.
    const auto input = toneWav(f.scratch());
    const auto job = client.startJob(input.string(), (f.scratch() / "out").string());
    ASSERT_TRUE(job) << job.error().errorDescription();
    const auto done = waitForJob(client, *job);
    ASSERT_TRUE(done) << done.error().detail;
    EXPECT_EQ(done->status, "done");
    EXPECT_EQ(done->progress, 1.0);
    std::vector<std::string> names;
    for (const auto& stem : done->stems) {
      names.push_back(stem.name);
      EXPECT_TRUE(std::filesystem::exists(stem.path)) << stem.path;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"drums", "bass", "other", "vocals", "guitar", "piano"}));
    EXPECT_TRUE(done->peakDb);

    // A missing song does not stop the post: the engine accepts the job, gives it an id and
    // reports the failure in the job's state.
    const auto bad = client.startJob((f.scratch() / "missing.wav").string(), (f.scratch() / "out2").string());
    ASSERT_TRUE(bad);
    const auto failed = waitForJob(client, *bad);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, "error");
    EXPECT_TRUE(failed->error);
    EXPECT_FALSE(client.fetchJobState("no-such-job")) << "the engine's error answer is not a job record";
  }
  EXPECT_TRUE(eventually([&] { return reaped(pid); }));
}

TEST(VeltrumClientTest, AModelTheEngineCannotLoadIsToldFromOtherFailedStarts) {
  struct Case {
    const char* name;
    std::string script;
    Kind kind;
  };
  // Every case names the model's path ($5) on its error output, so the path alone must not be
  // taken for a refusal.
  const std::string loading = "echo \"loading model $5\" >&2; ";
  // A refusal is an error line that names the model together with exit status 1. An error about
  // something else, the status 2, or an end by a signal is a failed start. In the case said late,
  // a background shell keeps the error pipe open and writes 0.3 s after the engine has exited, so
  // the client has to read on past the engine's end. In the one before it, 60000 characters come
  // first, and the last line has to be the one kept.
  const std::vector<Case> cases = {
      {"model refused", loading + "echo \"Error: ort: Load model from $5 failed: Protobuf parsing failed.\" >&2; exit 1",
       Kind::modelUnreadable},
      // The engine's end is seen before its error output is read to its
      // end: the error comes last, after more than the tail the client
      // keeps, or reaches the pipe only after the engine has ended.
      {"model refused after much else",
       loading + "head -c 60000 /dev/zero | tr '\\0' x >&2; echo >&2; "
                 "echo \"Error: ort: Load model from $5 failed: Protobuf parsing failed.\" >&2; exit 1",
       Kind::modelUnreadable},
      {"model refused, said late",
       loading + "(sleep 0.3; echo \"Error: ort: Load model from $5 failed: Protobuf parsing failed.\" >&2) "
                 ">/dev/null & exit 1",
       Kind::modelUnreadable},
      {"other error", loading + "echo 'Error: address in use' >&2; exit 1", Kind::startTimeout},
      {"model named, other status", loading + "echo \"Error: ort: $5\" >&2; exit 2", Kind::startTimeout},
      {"crash", loading + "kill -SEGV $$", Kind::startTimeout},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture f;
    f.fakeEngine(c.script);
    f.model();
    VeltrumClient client;
    // Every engine here ends by itself at once: should its end go unnoticed,
    // the case fails now, not when the program's start-up limit passes.
    client.setStartupTimeout(std::chrono::seconds(10));
    const auto started = client.ensureRunning();
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().kind, c.kind) << started.error().detail;
  }
}

TEST(VeltrumClientTest, TheRealEngineRefusingAModelFileIsAnUnreadableModel) {
  EngineFixture f;
  f.realEngine(VELTRUM_EXECUTABLE);
  std::filesystem::create_directories(modelFileURL().parent_path());
  // Written under the name where the client looks for its model, so the lookup succeeds and the
  // engine is the one to refuse it.
  std::ofstream(modelFileURL()) << std::string(4096, '\x7f');  // not a model
  VeltrumClient client;
  client.setStartupTimeout(std::chrono::seconds(20));  // it ends by itself long before
  const auto started = client.ensureRunning();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().kind, Kind::modelUnreadable) << started.error().detail;
  EXPECT_EQ(started.error().errorDescription(),
            "El modelo de separación estaba dañado. Se descargará de nuevo la próxima vez que importes una canción.");
}

// Runs its action when it goes out of scope, however the test leaves it.
template <typename Action>
struct OnExit {
  Action action;
  ~OnExit() { action(); }
};
// Lets OnExit be written with a lambda whose type cannot be named; the compiler works it out from
// the initializer.
template <typename Action>
OnExit(Action) -> OnExit<Action>;

TEST(VeltrumClientTest, ReleasingTheClientEndsAWaitAtOnce) {
  // An engine that never announces itself, and one whose port never answers.
  httplib::Server mute;
  // Holds back the answer to the post until answerNow() is called, so the client's request stays
  // open as long as the test needs.
  std::promise<void> answerNever;
  std::shared_future<void> hold = answerNever.get_future().share();
  std::once_flag answered;
  // May be called by both guards below, while a promise can be fulfilled just once; a second
  // set_value() would throw.
  const auto answerNow = [&] { std::call_once(answered, [&] { answerNever.set_value(); }); };
  mute.Post("/separate", [hold](const httplib::Request&, httplib::Response&) { hold.wait(); });
  const int port = mute.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { mute.listen_after_bind(); });
  // The order matters: the held request is let go first, because the server's thread cannot be
  // joined while a handler is still waiting. As a guard it also runs when an ASSERT leaves the
  // test early, where a thread not joined would end the program.
  const OnExit stopServing{[&] {
    answerNow();
    mute.stop();
    serving.join();
  }};
  struct Case {
    const char* name;
    std::string script;
    bool posts;
  };
  const std::vector<Case> cases = {
      {"waiting for the listening line", "exec sleep 300", false},
      {"waiting for an answer", "echo 'VELTRUM_LISTENING 127.0.0.1:" + std::to_string(port) + "'; exec sleep 300", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture f;
    const auto started = f.scratch() / "started";
    // The process id is written to another name and then moved, so the file appears complete. It
    // also tells the test that the engine is running.
    f.fakeEngine("echo $$ > '" + started.string() + ".tmp'; mv '" + started.string() + ".tmp' '" + started.string() +
                 "'; " + c.script);
    f.model();
    VeltrumClient client;  // the start-up limit (120 s) and the read limit (60 s) as the program has them
    pid_t pid = 0;
    // The calls block, so they run on a thread of their own while the test releases the client
    // from this one. In the first case ensureRunning() is what waits, in the second it returns and
    // startJob() does.
    auto call = std::async(std::launch::async, [&]() -> VeltrumResult<void> {
      if (auto running = client.ensureRunning(); !running) return std::unexpected(running.error());
      auto job = client.startJob("/in.wav", "/out");
      if (!job) return std::unexpected(job.error());
      return {};
    });
    // A wait the release did not end is ended here, so that the case fails
    // now rather than when the client's own limits pass.
    const OnExit endTheWait{[&] {
      if (!call.valid() || call.wait_for(std::chrono::seconds(0)) == std::future_status::ready) return;
      if (pid > 0 && !reaped(pid)) kill(pid, SIGKILL);
      answerNow();
    }};
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(started); }));
    if (c.posts) std::this_thread::sleep_for(std::chrono::milliseconds(50));  // into the request, most likely
    pid = std::stoi(readText(started));  // the script execs: the engine keeps the pid
    // Comes from another thread than the one that is waiting, with the client still alive.
    client.release();
    ASSERT_EQ(call.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the wait did not end";
    const auto result = call.get();
    ASSERT_FALSE(result);
    // The caller can tell a release from an engine that was slow or did not answer.
    EXPECT_EQ(result.error().kind, Kind::cancelled);
    EXPECT_TRUE(eventually([&] { return reaped(pid); })) << "the engine was told to stop";
  }
}

TEST(VeltrumClientTest, AKilledEngineIsReapedAtOnce) {
  EngineFixture f;
  f.fakeEngine("echo 'VELTRUM_LISTENING 127.0.0.1:5003'; exec sleep 300");
  f.model();
  VeltrumClient client;
  ASSERT_TRUE(client.ensureRunning());
  const pid_t pid = client.process()->pid();
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  EXPECT_TRUE(eventually([&] { return reaped(pid); })) << "no zombie while the client lives";
  ASSERT_TRUE(client.process()->exitStatus());
  // The status is the raw one from the wait call, so the usual macros take it apart: this engine
  // ended by a signal and has no exit code.
  EXPECT_TRUE(WIFSIGNALED(*client.process()->exitStatus()));
}

// Run as a separate program by the next test: starts an engine, says its
// id, and waits to be killed.
TEST(VeltrumClientHelper, StartsAnEngineAndWaitsToBeKilled) {
  const char* pidFile = std::getenv("PELORIN_ENGINE_PID_FILE");
  // In a normal run of all the tests the variable is not set and this one is skipped. Without that
  // the run would hang in the loop below.
  if (!pidFile) GTEST_SKIP() << "only as the orphaning test's helper";
  VeltrumClient client;
  ASSERT_TRUE(client.ensureRunning());
  std::ofstream(std::string(pidFile) + ".tmp") << client.process()->pid();
  // Renaming makes the file appear with the whole id in it, as the other test reads it as soon as
  // it exists.
  std::filesystem::rename(std::string(pidFile) + ".tmp", pidFile);
  // pause() returns after a handled signal, hence the loop. The client's destructor is not
  // reached, so the engine's end cannot come from there.
  for (;;) pause();
}

TEST(VeltrumClientTest, TheEngineEndsWithAProgramKilledOutright) {
  EngineFixture f;
  f.fakeEngine("echo 'VELTRUM_LISTENING 127.0.0.1:5004'; exec sleep 300");
  f.model();
  // Orphans come to this test rather than to the system's first process.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const auto pidFile = f.scratch() / "engine.pid";
  // Everything the child needs is made before fork: it only execs.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  // The added variable is what turns the helper test on.
  std::vector<std::string> environment{"PELORIN_ENGINE_PID_FILE=" + pidFile.string()};
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  std::vector<char*> envp;
  // The pointers lead into the strings, so they are taken once the list is complete. Adding
  // another string afterwards could move the earlier ones and leave the pointers dangling.
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t helper = fork();
  if (helper == 0) {
    // The filter picks the helper test alone, so the child does not run this test again. An exec
    // that works does not return; the line after it is reached on failure alone and leaves without
    // the parent's clean-up.
    execle(self.c_str(), self.c_str(), "--gtest_filter=VeltrumClientHelper.*", static_cast<char*>(nullptr), envp.data());
    _exit(127);
  }
  ASSERT_GT(helper, 0);
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(pidFile); }));
  const pid_t engine = std::stoi(readText(pidFile));
  ASSERT_EQ(kill(helper, SIGKILL), 0);
  // Once the helper is gone and collected, the engine has lost its parent and belongs to this
  // process.
  ASSERT_EQ(waitpid(helper, nullptr, 0), helper);
  // The engine, now this test's child, must end by itself.
  int status = 0;
  // With WNOHANG the call returns 0 while the engine still runs and its id once it has ended, so
  // the wait can be limited.
  EXPECT_TRUE(eventually([&] { return waitpid(engine, &status, WNOHANG) == engine; })) << "the engine outlived its program";
  // The engine has to end by SIGTERM, which shows that it was told to stop and did not just sleep
  // its 300 s out.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  // If the wait above failed, the engine is ended here so that it does not stay behind. After a
  // success it is already gone and nothing is sent.
  if (!reaped(engine)) kill(engine, SIGKILL), waitpid(engine, nullptr, 0);
  // Later tests in the same program get the usual handling of orphans back.
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace
}  // namespace pelorin::stems
