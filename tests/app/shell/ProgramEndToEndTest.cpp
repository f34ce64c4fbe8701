// The real `pelorin` program, started as a user starts it, on the simulated
// machine (the built driver installed, an application playing a 440 Hz tone,
// speakers that write a WAV file), in folders of the test's own:
// - without a display it says so once, plays the tone through the equalizer
//   (the control API turns every band down and the tone in the WAV drops),
//   and ends with status 0 on an interrupt;
// - settings, history and autostart paths taken by a folder, a FIFO or an
//   endless device do not stop it, nor does a FIFO at its one-copy lock;
// - without a keyring the settings file's token opens the control API
//   again after a restart; a keyring whose password prompt nobody answers
//   holds up neither the start nor the end, and the file's token serves;
// - a closed terminal (SIGHUP) ends it as termination does: cleanly;
// - two users running it at the same time each hear their own sound only;
// - a second start with a tray present asks the running copy to show its
//   popover and ends with status 0, leaving one status item; beside a copy
//   without a display it says on its standard error how to reach that copy;
// - without a tray the floating window is shown at start, and said once;
//   its menu button offers the status item's menu, whose "Salir" ends the
//   program; a watcher that appears later gets the status item;
// - an export started from an editor opened in the Studio (through the save
//   dialog, in Spanish) ends with the program when "Salir" is chosen or
//   SIGTERM arrives mid-export: the program exits promptly and leaves neither
//   the movie nor its partial file; the encoder's statistics are log lines;
// - an effect unit whose run never returns, chosen in the chain, silences
//   the speakers but does not keep an interrupt from ending the program.
// The display cases run on a private X server and a private session bus
// with an unlocked keyring and a test status-notifier watcher.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sndfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/DBusMenuLayout.h"
#include "support/ScratchFolder.h"
#include "support/TestStatusNotifierWatcher.h"
#include "support/UnlockedKeyringMain.h"

namespace pelorin::shell {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

testing::TestStatusNotifierWatcher* watcher = nullptr;

constexpr const char* kToken = "0B1C2D3E-4F50-4A6B-8C7D-8E9FA0B1C2D3";
constexpr std::uint16_t kControlPort = 33773;

// One request to the program's control server; the whole answer, or empty.
std::string request(const std::string& head, const std::string& body = {}) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(kControlPort);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    if (!body.empty()) {
      // The body in a later segment, as many clients send it.
      QTest::qWait(50);
      ::send(fd, body.data(), body.size(), MSG_NOSIGNAL);
    }
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return answer;
}

std::string post(const std::string& path, const std::string& body) {
  return request("POST " + path + " HTTP/1.1\r\nHost: localhost\r\nAuthorization: Bearer " + kToken +
                     "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\n\r\n",
                 body);
}

// Waits for `done` with the event loop turning; false when `ms` passed first.
template <typename Pred>
bool waitFor(Pred done, int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    QTest::qWait(50);
  }
  return true;
}

// A user's machine in a scratch folder: settings, data, runtime folder,
// the installed driver, the simulated devices and an application's tone.
class ProgramEndToEndTest : public ::testing::Test {
 protected:
  ProgramEndToEndTest() {
    for (const char* folder : {"home", "config/Pelorin", "data", "run", "rings"}) fs::create_directories(scratch / folder);
    fs::permissions(scratch / "run", fs::perms::owner_all);
    const fs::path hal = scratch / "data" / "Pelorin" / "system" / "Library" / "Audio" / "Plug-Ins" / "HAL";
    fs::create_directories(hal);
    fs::copy(PELORIN_DRIVER_BUNDLE_DIR, hal / "PelorinDriver.driver", fs::copy_options::recursive);
    std::ofstream(scratch / "machine.json") << R"({
  "devices": [
    {"name": "Built-in Speakers", "uid": "BuiltInSpeakers", "output": 2, "transport": "bltn",
     "sampleRate": 48000, "bufferFrameSize": 512,
     "sink": {"type": "wav", "path": ")" << speakers().string() << R"("}}
  ],
  "defaultOutput": "BuiltInSpeakers",
  "applications": [{"play": "tone", "frequency": 440, "amplitude": 0.2}]
})";
  }
  ~ProgramEndToEndTest() override {
    for (auto& program : programs) {
      if (program->state() == QProcess::NotRunning) continue;
      program->kill();
      program->waitForFinished(10000);
    }
  }

  fs::path speakers() const { return scratch / "speakers.wav"; }
  fs::path settingsFile() const { return scratch / "config" / "Pelorin" / "com.brennick.pelorin.json"; }
  void writeSettings(const std::string& json) { std::ofstream(settingsFile()) << json; }

  QProcessEnvironment environment(bool display) const {
    QProcessEnvironment env;
    for (const char* name : {"PATH", "LANG", "QT_QUICK_BACKEND"})
      if (qEnvironmentVariableIsSet(name)) env.insert(name, qEnvironmentVariable(name));
    env.insert("HOME", QString::fromStdString((scratch / "home").string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((scratch / "config").string()));
    env.insert("XDG_DATA_HOME", QString::fromStdString((scratch / "data").string()));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString((scratch / "run").string()));
    env.insert("PELORIN_RING_DIR", QString::fromStdString((scratch / "rings").string()));
    env.insert("PELORIN_AUDIO_CONFIG", QString::fromStdString((scratch / "machine.json").string()));
    env.insert("LV2_PATH", QString::fromStdString(lv2Path.empty() ? (scratch / "no-plugins").string() : lv2Path));
    if (display) {
      env.insert("DISPLAY", qEnvironmentVariable("DISPLAY"));
      env.insert("QT_QPA_PLATFORM", "xcb");
      env.insert("DBUS_SESSION_BUS_ADDRESS", qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
    } else {
      env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/pelorin-no-bus");
    }
    return env;
  }

  QProcess& start(bool display) { return start(environment(display)); }
  // The program in `env`; `asUser` runs it through setpriv as that user,
  // allowed real-time scheduling as this (root) test is, so both run alike.
  QProcess& start(const QProcessEnvironment& env, std::optional<uid_t> asUser = std::nullopt) {
    auto program = std::make_unique<QProcess>();
    program->setProcessEnvironment(env);
    program->setProcessChannelMode(QProcess::MergedChannels);
    if (asUser) {
      const QString id = QString::number(*asUser);
      program->start("setpriv", {"--reuid=" + id, "--regid=" + id, "--clear-groups", "--inh-caps=+sys_nice",
                                 "--ambient-caps=+sys_nice", QStringLiteral(PELORIN_PROGRAM)});
    } else {
      program->start(QStringLiteral(PELORIN_PROGRAM), {});
    }
    EXPECT_TRUE(program->waitForStarted(10000));
    programs.push_back(std::move(program));
    return *programs.back();
  }

  // The program on the display, and its status item's bus name once the
  // item shows (empty when it does not within a minute).
  std::pair<QProcess*, QString> startWithStatusItem() {
    const auto itemsBefore = watcher->items().size();
    QProcess& program = start(/*display=*/true);
    if (!waitFor([&] { return watcher->items().size() == itemsBefore + 1; }, 60000)) return {&program, {}};
    return {&program, watcher->items().back()};
  }

  // Everything the program has written so far (both streams).
  std::string output(QProcess& program) {
    auto& text = outputs[&program];
    text += program.readAll().toStdString();
    return text;
  }
  int count(QProcess& program, const std::string& line) {
    const std::string text = output(program);
    int n = 0;
    for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
  }
  bool waitForLine(QProcess& program, const std::string& line, int ms = 60000) {
    return waitFor([&] { return count(program, line) > 0 || program.state() == QProcess::NotRunning; }, ms) &&
           count(program, line) > 0;
  }
  // SIGINT, then the exit status (-1: still running after 30 s, or killed).
  int interrupt(QProcess& program) {
    ::kill(static_cast<pid_t>(program.processId()), SIGINT);
    if (!program.waitForFinished(30000)) return -1;
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
  }
  // Frames the speakers have written so far (the header aside).
  std::uint64_t framesWritten() const { return framesIn(speakers()); }
  static std::uint64_t framesIn(const fs::path& wav) {
    std::error_code error;
    const auto size = fs::file_size(wav, error);
    return error || size < 4096 ? 0 : (size - 4096) / 8;
  }
  // Visible top-level windows titled "Pelorin" on the test's X server.
  int pelorinWindows() const {
    QProcess search;
    search.start("xdotool", {"search", "--onlyvisible", "--name", "^Pelorin$"});
    search.waitForFinished(10000);
    return static_cast<int>(QString::fromUtf8(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).size());
  }

  pelorin::testing::ScratchFolder scratch;
  std::string lv2Path;  // the effect plug-ins installed (none when empty)
  std::vector<std::unique_ptr<QProcess>> programs;
  std::map<QProcess*, std::string> outputs;
};

std::vector<float> readSpeakers(const fs::path& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return {};
  std::vector<float> samples(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
  sf_readf_float(file, samples.data(), info.frames);
  sf_close(file);
  return info.channels == 2 ? samples : std::vector<float>{};
}

double amplitudeAt(double frequency, const std::vector<float>& s, std::size_t from, std::size_t count) {
  double a = 0, b = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const double phase = 2 * M_PI * frequency * static_cast<double>(from + i) / 48000.0;
    a += s[2 * (from + i)] * std::sin(phase);
    b += s[2 * (from + i)] * std::cos(phase);
  }
  return 2.0 / static_cast<double>(count) * std::hypot(a, b);
}

double amplitudeAt440(const std::vector<float>& s, std::size_t from, std::size_t count) {
  return amplitudeAt(440.0, s, from, count);
}

TEST_F(ProgramEndToEndTest, WithoutADisplayItPlaysThroughTheEqualizerAndEndsOnInterrupt) {
  // Onboarding never finished: without a display the sound is shaped all the same.
  writeSettings(std::string(R"({"apiEnabled": true, "apiToken": ")") + kToken + "\"}");
  QProcess& program = start(/*display=*/false);
  ASSERT_TRUE(waitForLine(program, "no display: running without windows")) << output(program);
  const std::string status = "GET /api/status HTTP/1.1\r\nAuthorization: Bearer " + std::string(kToken) + "\r\n\r\n";
  ASSERT_TRUE(waitFor([&] { return request(status).find("200 OK") != std::string::npos; }, 60000)) << output(program);

  // A second of the tone as it plays, then every band of the equalizer down
  // by 12 dB (each body in a segment after its head), then another second.
  ASSERT_TRUE(waitFor([&] { return framesWritten() > 96000; }, 60000)) << output(program);
  for (int band = 0; band < 10; ++band) {
    const std::string answer = post("/api/eq/band", "{\"index\":" + std::to_string(band) + ",\"gain\":-12}");
    ASSERT_NE(answer.find("{\"ok\":true}"), std::string::npos) << answer;
  }
  const std::uint64_t changedAt = framesWritten();
  ASSERT_TRUE(waitFor([&] { return framesWritten() > changedAt + 96000; }, 60000)) << output(program);

  EXPECT_EQ(interrupt(program), 0) << output(program);
  EXPECT_EQ(count(program, "no display: running without windows"), 1);
  const auto samples = readSpeakers(speakers());
  ASSERT_GT(samples.size(), 2 * (changedAt + 96000)) << "the speakers' file is complete";
  const double before = amplitudeAt440(samples, changedAt - 48000, 24000);
  const double after = amplitudeAt440(samples, samples.size() / 2 - 24000, 24000);
  EXPECT_GT(before, 0.05) << "the tone reached the speakers";
  EXPECT_LT(after, before / 2.5) << "the equalizer's cut reached the speakers: " << before << " then " << after;
}

// What a control request for the status answers: its status line, or empty.
std::string statusLine(const std::string& token) {
  const std::string answer = request("GET /api/status HTTP/1.1\r\nAuthorization: Bearer " + token + "\r\n\r\n");
  return answer.substr(0, answer.find("\r\n"));
}

TEST_F(ProgramEndToEndTest, WithoutAKeyringTheFilesTokenOpensTheApiAfterARestart) {
  writeSettings(std::string(R"({"apiEnabled": true, "apiToken": ")") + kToken + "\"}");
  fs::permissions(settingsFile(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                      fs::perms::others_read);
  for (int run = 1; run <= 2; ++run) {
    QProcess& program = start(/*display=*/false);
    ASSERT_TRUE(waitFor([&] { return statusLine(kToken) == "HTTP/1.1 200 OK"; }, 60000))
        << "run " << run << ": " << statusLine(kToken) << "\n" << output(program);
    EXPECT_EQ(interrupt(program), 0) << output(program);
  }
  std::ifstream in(settingsFile());
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find(kToken), std::string::npos) << text;
  EXPECT_EQ(fs::status(settingsFile()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// A session bus of its own whose keyring has no default collection: storing
// anything makes it ask, through the desktop's prompter on the test's X
// server, for the password of a new keyring, and nobody answers.
class PromptingKeyring {
 public:
  explicit PromptingKeyring(const fs::path& folder) {
    fs::create_directories(folder / "keyring-data");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", QString::fromStdString((folder / "keyring-data").string()));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString((folder / "run").string()));
    bus_.setProcessEnvironment(env);
    bus_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1",
                               "--address=unix:path=" + QString::fromStdString((folder / "bus").string())});
    if (!bus_.waitForStarted(10000) || !waitFor([&] { return bus_.canReadLine(); }, 20000)) return;
    address_ = QString::fromUtf8(bus_.readLine()).trimmed();
    env.insert("DBUS_SESSION_BUS_ADDRESS", address_);
    keyring_.setProcessEnvironment(env);
    keyring_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    keyring_.start("gnome-keyring-daemon", {"--foreground", "--components=secrets"});
    keyring_.waitForStarted(10000);
  }
  ~PromptingKeyring() {
    for (QProcess* process : {&keyring_, &bus_}) {
      process->kill();
      process->waitForFinished(10000);
    }
  }
  QString address() const { return address_; }
  // Whether a service holds `name` on this bus.
  bool has(const QString& name) const {
    const QString connection = "pelorin-test-keyring-bus";
    bool registered = false;
    {
      QDBusConnection bus = QDBusConnection::connectToBus(address_, connection);
      registered = bus.isConnected() && bus.interface()->isServiceRegistered(name).value();
    }
    QDBusConnection::disconnectFromBus(connection);
    return registered;
  }

 private:
  QProcess bus_;
  QProcess keyring_;
  QString address_;
};

TEST_F(ProgramEndToEndTest, AKeyringThatPromptsHoldsUpNeitherTheStartNorTheEnd) {
  writeSettings(std::string(R"({"onboardingCompleted": true, "apiEnabled": true, "apiToken": ")") + kToken + "\"}");
  PromptingKeyring keyring(scratch.path());
  ASSERT_FALSE(keyring.address().isEmpty()) << "no private bus";
  ASSERT_TRUE(waitFor([&] { return keyring.has("org.freedesktop.secrets"); }, 30000)) << "no keyring";
  auto env = environment(/*display=*/true);
  env.insert("DBUS_SESSION_BUS_ADDRESS", keyring.address());  // no tray on it
  programs.push_back(std::make_unique<QProcess>());
  QProcess& program = *programs.back();
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::MergedChannels);
  program.start(QStringLiteral(PELORIN_PROGRAM), {});
  ASSERT_TRUE(program.waitForStarted(10000));

  // The keyring asks for a password, and the program goes on all the same:
  // its window shows, and the file's token opens the control API.
  EXPECT_TRUE(waitFor([&] { return keyring.has("org.gnome.keyring.SystemPrompter"); }, 60000)) << output(program);
  EXPECT_TRUE(waitFor([&] { return pelorinWindows() == 1; }, 60000)) << output(program);
  EXPECT_TRUE(waitFor([&] { return statusLine(kToken) == "HTTP/1.1 200 OK"; }, 60000))
      << statusLine(kToken) << "\n" << output(program);
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  ASSERT_TRUE(program.waitForFinished(30000)) << "SIGTERM was not heard";
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0) << output(program);
  // The keyring never took the token: the file still holds it.
  std::ifstream in(settingsFile());
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find(kToken), std::string::npos) << text;
}

TEST_F(ProgramEndToEndTest, WhatSitsAtItsStorePathsDoesNotStopIt) {
  fs::create_directories(settingsFile() / "a folder");  // the settings path
  fs::create_directories(scratch / "data" / "Pelorin");
  ASSERT_EQ(::mkfifo((scratch / "data" / "Pelorin" / "recording_history.json").c_str(), 0600), 0);
  fs::create_directories(scratch / "config" / "autostart");
  fs::create_symlink("/dev/zero", scratch / "config" / "autostart" / "pelorin.desktop");
  fs::create_directories(scratch / "run" / "pelorin");  // a copy that ended left a FIFO at its lock
  fs::permissions(scratch / "run" / "pelorin", fs::perms::owner_all);
  ASSERT_EQ(::mkfifo((scratch / "run" / "pelorin" / "pelorin.lock").c_str(), 0600), 0);
  QProcess& program = start(/*display=*/false);
  ASSERT_TRUE(waitForLine(program, "no display: running without windows")) << output(program);
  ASSERT_TRUE(waitFor([&] { return framesWritten() > 48000; }, 60000)) << output(program);
  EXPECT_EQ(interrupt(program), 0) << output(program);
  EXPECT_TRUE(fs::is_directory(settingsFile() / "a folder"));
  EXPECT_TRUE(fs::is_fifo(scratch / "data" / "Pelorin" / "recording_history.json"));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(scratch / "config" / "autostart" / "pelorin.desktop")));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(scratch / "run" / "pelorin" / "pelorin.lock")));
  const auto samples = readSpeakers(speakers());
  ASSERT_GT(samples.size(), 2u * 48000);
  EXPECT_GT(amplitudeAt440(samples, samples.size() / 2 - 24000, 24000), 0.05);
}

// The RIFF size in a WAV file's header: what its writer said when it
// closed the file (a writer that never closed it left its first guess).
std::uint32_t riffSize(const fs::path& wav) {
  std::ifstream in(wav, std::ios::binary);
  char header[8] = {};
  in.read(header, sizeof header);
  std::uint32_t size = 0;
  std::memcpy(&size, header + 4, 4);
  return size;
}

// The terminal that ran the program closed: the program stops as it does on
// termination, finishing what it writes (here the speakers' file), and ends
// with status 0 rather than being cut off by the signal.
TEST_F(ProgramEndToEndTest, AClosedTerminalEndsItAsTerminationDoes) {
  QProcess& program = start(/*display=*/false);
  ASSERT_TRUE(waitFor([&] { return framesWritten() > 48000; }, 60000)) << output(program);
  ::kill(static_cast<pid_t>(program.processId()), SIGHUP);
  ASSERT_TRUE(program.waitForFinished(30000)) << output(program);
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output(program);
  EXPECT_EQ(program.exitCode(), 0) << output(program);
  EXPECT_EQ(riffSize(speakers()), fs::file_size(speakers()) - 8) << "the speakers' file was closed";
}

// Two users run the program at the same time, each with an application
// playing a tone of its own: 440 Hz for this user, 660 Hz for the other
// ("nobody"). Each user's speakers carry that user's tone only: the rings
// and client files are each user's own.
TEST_F(ProgramEndToEndTest, TwoUsersAtOnceEachHearOnlyTheirOwnSound) {
  if (::geteuid() != 0) GTEST_SKIP() << "starting a program as another user needs root";
  constexpr uid_t kOther = 65534;
  const fs::path other = scratch / "other";
  for (const char* folder : {"home", "config/Pelorin", "data", "run"}) fs::create_directories(other / folder);
  fs::permissions(other / "run", fs::perms::owner_all);
  fs::copy(scratch / "data", other / "data", fs::copy_options::recursive);
  std::string machine;
  {
    std::ifstream in(scratch / "machine.json");
    machine.assign(std::istreambuf_iterator<char>(in), {});
  }
  machine.replace(machine.find(speakers().string()), speakers().string().size(), (other / "speakers.wav").string());
  const std::string ownTone = "\"frequency\": 440";
  machine.replace(machine.find(ownTone), ownTone.size(), "\"frequency\": 660");
  std::ofstream(other / "machine.json") << machine;
  for (const auto& entry : fs::recursive_directory_iterator(other))
    ASSERT_EQ(::lchown(entry.path().c_str(), kOther, kOther), 0) << entry.path();
  ASSERT_EQ(::chown(other.c_str(), kOther, kOther), 0);
  fs::permissions(scratch.path(), fs::perms::others_exec, fs::perm_options::add);

  QProcessEnvironment theirs = environment(/*display=*/false);
  theirs.remove("PELORIN_RING_DIR");
  theirs.insert("HOME", QString::fromStdString((other / "home").string()));
  theirs.insert("XDG_CONFIG_HOME", QString::fromStdString((other / "config").string()));
  theirs.insert("XDG_DATA_HOME", QString::fromStdString((other / "data").string()));
  theirs.insert("XDG_RUNTIME_DIR", QString::fromStdString((other / "run").string()));
  theirs.insert("PELORIN_AUDIO_CONFIG", QString::fromStdString((other / "machine.json").string()));
  QProcessEnvironment mine = environment(/*display=*/false);
  mine.remove("PELORIN_RING_DIR");

  QProcess& myProgram = start(mine);
  QProcess& theirProgram = start(theirs, kOther);
  // From the moment both engines read their rings, two seconds and a half
  // of each user's speakers.
  const std::string engineUp = "SHM opened";
  ASSERT_TRUE(waitFor([&] { return count(myProgram, engineUp) > 0 && count(theirProgram, engineUp) > 0; }, 90000))
      << output(myProgram) << output(theirProgram);
  const fs::path theirSpeakers = other / "speakers.wav";
  const std::uint64_t myStart = framesIn(speakers()), theirStart = framesIn(theirSpeakers);
  constexpr std::uint64_t kSpan = 5 * 24000;
  const auto played = [&] {
    return framesIn(speakers()) > myStart + kSpan && framesIn(theirSpeakers) > theirStart + kSpan;
  };
  ASSERT_TRUE(waitFor(played, 90000)) << output(myProgram) << output(theirProgram);
  EXPECT_EQ(interrupt(myProgram), 0) << output(myProgram);
  EXPECT_EQ(interrupt(theirProgram), 0) << output(theirProgram);

  // Two seconds in windows of a quarter second: a ring shared by both
  // drivers would carry blocks of both tones in nearly every window. A
  // loaded machine may drop some of a user's own sound, never add the other's.
  for (const auto& [wav, from, own, foreign] : {std::tuple{speakers(), myStart, 440.0, 660.0},
                                                std::tuple{theirSpeakers, theirStart, 660.0, 440.0}}) {
    const auto samples = readSpeakers(wav);
    ASSERT_GE(samples.size(), 2 * (from + kSpan)) << wav;
    int ownHeard = 0;
    for (std::size_t at = from + 12000; at < from + 9 * 12000; at += 12000) {
      ownHeard += amplitudeAt(own, samples, at, 12000) > 0.05;
      EXPECT_LT(amplitudeAt(foreign, samples, at, 12000), 0.01) << wav << " @" << at;
    }
    EXPECT_GE(ownHeard, 4) << wav << ": the user's own tone, in windows of 8";
  }
}

TEST_F(ProgramEndToEndTest, ASecondStartShowsTheRunningCopyAndEnds) {
  writeSettings(R"({"onboardingCompleted": true})");
  const int itemsBefore = static_cast<int>(watcher->items().size());
  QProcess& first = start(/*display=*/true);
  ASSERT_TRUE(waitFor([&] { return static_cast<int>(watcher->items().size()) == itemsBefore + 1; }, 60000))
      << output(first);
  ASSERT_TRUE(waitFor([&] { return framesWritten() > 48000; }, 60000)) << output(first);
  EXPECT_EQ(pelorinWindows(), 0) << "a tray: nothing shown at start";

  QProcess& second = start(/*display=*/true);
  ASSERT_TRUE(second.waitForFinished(60000)) << output(second);
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0) << output(second);
  EXPECT_GT(count(second, "already running"), 0) << output(second);
  EXPECT_TRUE(waitFor([&] { return pelorinWindows() == 1; }, 30000)) << "the running copy's popover";
  EXPECT_EQ(static_cast<int>(watcher->items().size()), itemsBefore + 1) << "one status item";
  EXPECT_EQ(first.state(), QProcess::Running);
  EXPECT_EQ(interrupt(first), 0) << output(first);
}

TEST_F(ProgramEndToEndTest, ASecondStartBesideACopyWithoutADisplaySaysHowToReachIt) {
  QProcess& first = start(/*display=*/false);
  ASSERT_TRUE(waitForLine(first, "no display: running without windows")) << output(first);
  for (const bool display : {false, true}) {
    QProcess second;
    second.setProcessEnvironment(environment(display));
    second.start(QStringLiteral(PELORIN_PROGRAM), {});
    ASSERT_TRUE(second.waitForFinished(60000)) << display;
    const std::string said = second.readAllStandardError().toStdString();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1) << said;
    EXPECT_NE(said.find("already running without a display, so it has no window to show"), std::string::npos) << said;
    EXPECT_NE(said.find("http://localhost:33773/"), std::string::npos) << said;
    EXPECT_EQ(said.find("asked to show itself"), std::string::npos) << said;
  }
  EXPECT_EQ(first.state(), QProcess::Running);
  EXPECT_EQ(interrupt(first), 0) << output(first);
}

TEST_F(ProgramEndToEndTest, WithoutATrayTheFloatingWindowIsTheWayInUntilAPanelStarts) {
  writeSettings(R"({"onboardingCompleted": true})");
  const int itemsBefore = static_cast<int>(watcher->items().size());
  // No status-notifier watcher on the bus, and no tray on the X server.
  QDBusConnection(testing::TestStatusNotifierWatcher::kConnection).unregisterService("org.kde.StatusNotifierWatcher");
  QProcess& program = start(/*display=*/true);
  const bool said = waitForLine(program, "no tray: showing the floating window instead of a status item");
  const bool shown = waitFor([&] { return pelorinWindows() == 1; }, 30000);
  // Then a panel starts, as at login, and its watcher appears.
  QDBusConnection(testing::TestStatusNotifierWatcher::kConnection).registerService("org.kde.StatusNotifierWatcher");
  EXPECT_TRUE(said) << output(program);
  EXPECT_TRUE(shown) << "the floating window";
  EXPECT_TRUE(waitFor([&] { return static_cast<int>(watcher->items().size()) == itemsBefore + 1; }, 60000))
      << "no item registered with the watcher that appeared\n" << output(program);
  EXPECT_EQ(interrupt(program), 0) << output(program);
  EXPECT_EQ(count(program, "no tray: showing the floating window instead of a status item"), 1);
  EXPECT_EQ(count(program, "a tray appeared: the status item shows in it"), 1);
}

// xdotool on the test's display; what it printed.
QString xdotool(const QStringList& arguments) {
  QProcess tool;
  tool.start("xdotool", arguments);
  tool.waitForFinished(10000);
  return QString::fromUtf8(tool.readAllStandardOutput());
}

// The visible window titled `title` (a regular expression), or an empty
// rectangle while there is none.
QRect windowTitled(const QString& title) {
  const QString id = xdotool({"search", "--onlyvisible", "--name", title}).split('\n', Qt::SkipEmptyParts).value(0);
  if (id.isEmpty()) return {};
  QMap<QString, int> values;
  for (const QString& line : xdotool({"getwindowgeometry", "--shell", id}).split('\n', Qt::SkipEmptyParts))
    values[line.section('=', 0, 0)] = line.section('=', 1).toInt();
  return QRect(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]);
}

TEST_F(ProgramEndToEndTest, WithoutATrayTheFloatingWindowsMenuEndsTheProgram) {
  writeSettings(R"({"onboardingCompleted": true})");
  QDBusConnection(testing::TestStatusNotifierWatcher::kConnection).unregisterService("org.kde.StatusNotifierWatcher");
  QProcess& program = start(/*display=*/true);
  QRect window;
  const bool shown = waitFor([&] { return !(window = windowTitled("^Pelorin$")).isEmpty(); }, 60000);
  QDBusConnection(testing::TestStatusNotifierWatcher::kConnection).registerService("org.kde.StatusNotifierWatcher");
  ASSERT_TRUE(shown) << output(program);
  ASSERT_TRUE(waitForLine(program, "no tray: showing the floating window instead of a status item"));
  // The menu button sits in the equalizer's header, left of its ON/OFF
  // button; the menu opens below it, and its last row is "Salir".
  const QPoint menuButton(window.right() - 80, window.top() + 53);
  xdotool({"mousemove", "--sync", QString::number(menuButton.x()), QString::number(menuButton.y()), "click", "1"});
  // The menu is a second window of the program, and takes the keyboard.
  ASSERT_TRUE(waitFor(
      [&] {
        return xdotool({"search", "--onlyvisible", "--class", "[Pp]elorin"}).split('\n', Qt::SkipEmptyParts).size() == 2;
      },
      20000))
      << output(program);
  xdotool({"key", "Up", "Return"});
  ASSERT_TRUE(program.waitForFinished(30000)) << "still running after \"Salir\"\n" << output(program);
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0) << output(program);
}

// Clicks at `at` until a window titled `title` shows (three tries, twenty
// seconds each); that window's place, or an empty rectangle.
QRect clickForWindow(QPoint at, const QString& title) {
  QRect window;
  for (int attempt = 0; attempt < 3 && window.isEmpty(); ++attempt) {
    xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    waitFor([&] { return !(window = windowTitled(title)).isEmpty(); }, 20000);
  }
  return window;
}

// A call to the program over the test's bus, waited for while events turn.
QDBusMessage callProgram(const QString& service, const QString& path, const QString& interface, const QString& method,
                         const QVariantList& arguments = {}) {
  auto message = QDBusMessage::createMethodCall(service, path, interface, method);
  message.setArguments(arguments);
  QDBusPendingCall pending = QDBusConnection(testing::TestStatusNotifierWatcher::kConnection).asyncCall(message);
  if (!waitFor([&] { return pending.isFinished(); }, 10000)) return {};
  return pending.reply();
}

// Chooses the program's menu row labelled `label` as the tray host does;
// false when there is no such row.
bool chooseMenuRow(const QString& service, const QString& label) {
  const QDBusMessage menu = callProgram(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                                        {"org.kde.StatusNotifierItem", "Menu"});
  if (menu.type() != QDBusMessage::ReplyMessage) return false;
  const QString path = menu.arguments().at(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
  const QString dbusMenu = "com.canonical.dbusmenu";
  callProgram(service, path, dbusMenu, "AboutToShow", {0});
  const QDBusMessage layout = callProgram(service, path, dbusMenu, "GetLayout", {0, -1, QStringList()});
  if (layout.type() != QDBusMessage::ReplyMessage) return false;
  for (const auto& row : testing::readDBusMenuNode(layout.arguments().at(1).value<QDBusArgument>()).children) {
    if (row.properties.value("label").toString() != label) continue;
    callProgram(service, path, dbusMenu, "Event", {row.id, "clicked", QVariant::fromValue(QDBusVariant(0)), 0u});
    return true;
  }
  return false;
}

// A click on the program's tray icon, at the top right of the screen: the
// control panel opens at the pointer. Its place, or an empty rectangle.
QRect openControlPanel(const QString& service) {
  xdotool({"mousemove", "--sync", "1500", "12"});
  callProgram(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate", {1500, 12});
  QRect panel;
  waitFor([&] { return !(panel = windowTitled("^Pelorin$")).isEmpty(); }, 30000);
  return panel;
}

// How bright the pixels of the test's screen are from (x, top) down: one
// value (0 to 255) a row, none when they cannot be read.
std::vector<int> brightnessDown(int x, int top, int height) {
  QProcess grab;
  grab.start("ffmpeg", {"-nostdin", "-v", "error", "-f", "x11grab", "-draw_mouse", "0", "-video_size",
                        "1x" + QString::number(height), "-i",
                        qEnvironmentVariable("DISPLAY") + "+" + QString::number(x) + "," + QString::number(top),
                        "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
  if (!grab.waitForFinished(20000)) return {};
  const QByteArray rows = grab.readAllStandardOutput();
  if (rows.size() != height) return {};
  return std::vector<int>(reinterpret_cast<const unsigned char*>(rows.constData()),
                          reinterpret_cast<const unsigned char*>(rows.constData()) + rows.size());
}

// Every file under `folder` whose name holds `part`.
std::vector<fs::path> filesNamed(const fs::path& folder, const std::string& part) {
  std::vector<fs::path> found;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error))
    if (it->path().filename().string().find(part) != std::string::npos) found.push_back(it->path());
  return found;
}

// An editor opened from the Studio's list of recordings exports a five-minute
// movie from its window; `quit` ends the program while the export runs.
class QuitMidExportTest : public ProgramEndToEndTest {
 protected:
  void exportThenQuit(const std::function<void(QProcess&, const QString& service)>& quit) {
    const fs::path movie = scratch / "home" / "take.mp4";
    QProcess make;
    make.start("ffmpeg", {"-nostdin", "-v", "error", "-f", "lavfi", "-i", "color=c=navy:s=1280x720:r=10:d=300", "-c:v",
                          "libx264", "-preset", "ultrafast", "-g", "300", QString::fromStdString(movie.string())});
    ASSERT_TRUE(make.waitForFinished(240000) && make.exitCode() == 0) << make.readAllStandardError().toStdString();
    fs::create_directories(scratch / "data" / "Pelorin");
    std::ofstream(scratch / "data" / "Pelorin" / "recording_history.json")
        << R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","url":")"
        << QUrl::fromLocalFile(QString::fromStdString(movie.string())).toString(QUrl::FullyEncoded).toStdString()
        << R"(","type":"video","date":787000000,"duration":300}])";
    writeSettings(R"({"onboardingCompleted": true})");
    const auto [started, service] = startWithStatusItem();
    QProcess& program = *started;
    ASSERT_FALSE(service.isEmpty()) << output(program);

    // The control panel; at its foot, "Abrir Estudio".
    const QRect panel = openControlPanel(service);
    ASSERT_FALSE(panel.isEmpty()) << output(program);
    xdotool({"mousemove", "--sync", QString::number(panel.left() + 140), QString::number(panel.top() + 400)});
    xdotool({"click", "--repeat", "60", "--delay", "20", "5"});
    const QRect studio = clickForWindow(studioLauncher(panel), "^Estudio$");
    ASSERT_FALSE(studio.isEmpty()) << output(program);

    // The recording's edit button opens the editor; its export button, once
    // the clip is in, the save dialog (in the program's language), whose
    // suggested name Return takes.
    const QRect editor = clickForWindow(editButton(studio), "^Pelorin - Editor de video$");
    ASSERT_FALSE(editor.isEmpty()) << output(program);
    ASSERT_TRUE(waitForLine(program, "Opened editor for")) << output(program);
    ASSERT_FALSE(clickForWindow(exportButton(editor), "^Guardar como$").isEmpty()) << output(program);
    const QString dialogId = xdotool({"search", "--onlyvisible", "--name", "^Guardar como$"}).split('\n').value(0);
    xdotool({"windowfocus", "--sync", dialogId});
    xdotool({"key", "Return"});

    // The export is under way once its partial file has frames in it.
    const fs::path home = scratch / "home";
    ASSERT_TRUE(waitFor(
        [&] {
          const auto partials = filesNamed(home, ".partial.mp4");
          std::error_code error;
          return !partials.empty() && fs::file_size(partials.front(), error) > 64 * 1024;
        },
        120000))
        << output(program);

    quit(program, service);
    // A generous bound: the program stops its export and ends, never waits
    // for the export to finish (minutes at this length).
    ASSERT_TRUE(program.waitForFinished(20000)) << "still running 20 s after being asked to quit";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << output(program);
    EXPECT_TRUE(filesNamed(home, ".partial.mp4").empty());
    EXPECT_TRUE(filesNamed(home, "Pelorin_Export_").empty());
    EXPECT_GT(count(program, "cancelled"), 0) << output(program);
    // The encoder's closing statistics are lines of the program's log.
    EXPECT_GT(count(program, "[FFmpeg] info: libx264: frame I:"), 0) << output(program);
    EXPECT_EQ(count(program, "[libx264 @"), 0) << output(program);
  }

  // Where the controls sit in their windows, at the sizes they open at:
  // "Abrir Estudio" above the last module once the panel is scrolled to its
  // foot, the first recording's edit button, "Exportar video".
  static QPoint studioLauncher(const QRect& panel) { return {panel.left() + 140, panel.top() + panel.height() - 78}; }
  static QPoint editButton(const QRect& studio) { return {studio.left() + studio.width() - 93, studio.top() + 125}; }
  static QPoint exportButton(const QRect& editor) {
    return {editor.left() + editor.width() - 150, editor.top() + editor.height() - 30};
  }
};

TEST_F(QuitMidExportTest, SalirEndsTheExportAndTheProgram) {
  exportThenQuit([](QProcess&, const QString& service) { ASSERT_TRUE(chooseMenuRow(service, "Salir")); });
}

TEST_F(QuitMidExportTest, TerminationEndsTheExportAndTheProgram) {
  exportThenQuit([](QProcess& program, const QString&) { ::kill(static_cast<pid_t>(program.processId()), SIGTERM); });
}

// An effect unit whose run never returns, chosen in the chain as a user
// chooses one (the control panel's "Plugins AU" module, "Agregar" and a
// click on the plug-in in the picker): the speakers fall silent, and an interrupt
// still ends the program with status 0, a moment after its wait for the
// render thread, instead of waiting for that thread for good.
TEST_F(ProgramEndToEndTest, AnEffectUnitThatNeverReturnsDoesNotKeepItFromEnding) {
  lv2Path = PELORIN_HANG_LV2_PATH;
  writeSettings(R"({"onboardingCompleted": true})");
  const auto [started, service] = startWithStatusItem();
  QProcess& program = *started;
  ASSERT_FALSE(service.isEmpty()) << output(program);
  ASSERT_TRUE(waitFor([&] { return framesWritten() > 48000; }, 60000)) << output(program);

  // The control panel at the pointer, scrolled to its foot. "Agregar", the
  // effect-unit module's button, is the one box that starts right of the
  // column's other boxes and texts; drawn dark while it shows the picker.
  // The picker's search field, given "Hang", keeps the plug-in alone in its
  // list. Each click is made again until what it does shows.
  const QRect panel = openControlPanel(service);
  ASSERT_FALSE(panel.isEmpty()) << output(program);
  xdotool({"mousemove", "--sync", QString::number(panel.left() + 140), QString::number(panel.bottom() - 270)});
  xdotool({"click", "--repeat", "60", "--delay", "20", "5"});
  constexpr int kBackground = 232;  // brighter: the panel's own surface
  std::optional<int> agregar;  // its middle row
  ASSERT_TRUE(waitFor(
      [&] {
        const auto inner = brightnessDown(panel.left() + 155, panel.top(), panel.height());
        const auto outer = brightnessDown(panel.left() + 140, panel.top(), panel.height());
        // Its top and bottom edges: rows drawn at the inner line only, with
        // 15 to 40 rows of surface between them there.
        std::vector<std::size_t> edges;
        for (std::size_t row = 0; row < std::min(inner.size(), outer.size()); ++row)
          if (inner[row] < kBackground && outer[row] >= kBackground) edges.push_back(row);
        for (std::size_t i = 1; i < edges.size(); ++i) {
          const std::size_t top = edges[i - 1], bottom = edges[i];
          if (bottom - top < 15 || bottom - top > 40) continue;
          if (std::all_of(inner.begin() + long(top) + 1, inner.begin() + long(bottom),
                          [&](int b) { return b >= kBackground; })) {
            agregar = panel.top() + static_cast<int>(top + bottom) / 2;
            return true;
          }
        }
        return false;
      },
      30000))
      << "no \"Agregar\" on the panel";
  const auto click = [&](int x, int y) {
    xdotool({"mousemove", QString::number(x), QString::number(y), "click", "1"});
  };
  const auto pickerShown = [&] {
    const auto button = brightnessDown(panel.left() + 155, *agregar, 1);
    return !button.empty() && button[0] < 128;
  };
  const auto loaded = [&] { return count(program, "Loaded AU plugin: Test Hang") > 0; };
  for (int attempt = 0; attempt < 5 && !pickerShown(); ++attempt) {
    click(panel.left() + 155, *agregar);
    waitFor(pickerShown, 10000);
  }
  ASSERT_TRUE(pickerShown()) << output(program);
  click(panel.left() + 127, *agregar + 78);  // the search field
  xdotool({"type", "--delay", "50", "Hang"});
  for (int attempt = 0; attempt < 5 && !loaded(); ++attempt) {
    if (pickerShown()) click(panel.left() + 100, *agregar + 111);  // the one match
    waitFor(loaded, 10000);
  }
  ASSERT_TRUE(loaded()) << output(program);

  // The render thread is inside the unit: nothing reaches the speakers.
  std::uint64_t frames = framesWritten();
  ASSERT_TRUE(waitFor(
      [&] {
        QTest::qWait(300);
        const std::uint64_t now = framesWritten();
        return std::exchange(frames, now) == now;
      },
      30000))
      << "the speakers still play";

  const auto asked = Clock::now();
  ::kill(static_cast<pid_t>(program.processId()), SIGINT);
  const bool ended = program.waitForFinished(30000);
  const double seconds = std::chrono::duration<double>(Clock::now() - asked).count();
  std::printf("ended %.2f s after the interrupt\n", seconds);
  ASSERT_TRUE(ended) << "still running 30 s after the interrupt: " << output(program);
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0) << output(program);
  EXPECT_GT(count(program, "its block did not return within"), 0) << output(program);
  EXPECT_GT(count(program, "ending without tearing down"), 0) << output(program);
}

}  // namespace
}  // namespace pelorin::shell

int main(int argc, char** argv) {
  const auto keyring = std::filesystem::temp_directory_path() / ("pelorin-keyring-" + std::to_string(::getpid()));
  const int status = pelorin::testing::runOnPrivateSessionBus<QCoreApplication>(argc, argv, [&] {
    if (!pelorin::testing::startUnlockedKeyring(keyring)) return false;
    pelorin::shell::watcher = new pelorin::testing::TestStatusNotifierWatcher;
    return pelorin::shell::watcher->registerOnBus();
  });
  std::error_code ignored;
  std::filesystem::remove_all(keyring, ignored);
  return status;
}
