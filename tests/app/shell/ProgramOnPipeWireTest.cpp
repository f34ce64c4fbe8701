// The real `pelorin` on a private PipeWire server, as a desktop user runs
// it (no display here: the sound is what is judged, at the speakers'
// monitors): it becomes the default output and applications play through
// it; the equalizer's gain at a tone's frequency is heard; one
// application's mix-strip volume lowers that application only; choosing
// the other output moves the sound, and unplugging it moves the sound back
// to the one left; the server restarting while it runs
// costs only the moment; an application recording from Pelorin's input
// hears the microphone; quitting gives the default back with the
// application still playing; and after a SIGKILL nothing stays silent.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "PelorinClientFiles.h"
#include "RingFolder.h"
#include "support/PrivateAudioServer.h"
#include "support/ScratchFolder.h"
#include "support/SignalTools.h"

namespace pelorin::shell {
namespace {

namespace fs = std::filesystem;
using testing::Background;
using testing::Json;
using testing::waitUntil;

constexpr std::uint16_t kControlPort = 33773;
constexpr const char* kToken = "5B1C2D3E-4F50-4A6B-8C7D-8E9FA0B1C2D4";

std::string request(const std::string& method, const std::string& path, const std::string& body = {}) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(kControlPort);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    const std::string head = method + " " + path + " HTTP/1.1\r\nHost: localhost\r\nAuthorization: Bearer " + kToken +
                             "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  const auto at = answer.find("\r\n\r\n");
  return at == std::string::npos ? std::string() : answer.substr(at + 4);
}

Json api(const std::string& method, const std::string& path, const std::string& body = {}) {
  return Json::parse(request(method, path, body), nullptr, false);
}

// The median level over 100 ms windows of a tone in what was heard.
double level(const std::vector<float>& heard, double frequency) {
  std::vector<double> levels;
  for (std::size_t at = 0; 2 * (at + 4800) <= heard.size(); at += 4800)
    levels.push_back(testing::amplitudeAt(heard, at, 4800, frequency));
  if (levels.size() < 3) return 0;
  std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
  return levels[levels.size() / 2];
}

double dB(double ratio) { return 20 * std::log10(ratio); }

void writeTone(const fs::path& path, double frequency, double amplitude, double seconds) {
  std::vector<float> samples;
  for (std::size_t i = 0; i < static_cast<std::size_t>(seconds * 48000); ++i) {
    const auto s = static_cast<float>(amplitude * std::sin(2 * M_PI * frequency * i / 48000.0));
    samples.insert(samples.end(), {s, s});
  }
  testing::writeWav(path, samples);
}

class ProgramOnPipeWireTest : public ::testing::Test {
 protected:
  ProgramOnPipeWireTest() {
    for (const char* folder : {"home", "config/Pelorin", "data", "rings"}) fs::create_directories(scratch / folder);
    const fs::path hal = scratch / "data" / "Pelorin" / "system" / "Library" / "Audio" / "Plug-Ins" / "HAL";
    fs::create_directories(hal);
    fs::copy(PELORIN_DRIVER_BUNDLE_DIR, hal / "PelorinDriver.driver", fs::copy_options::recursive);
    std::ofstream(scratch / "config" / "Pelorin" / "com.brennick.pelorin.json")
        << R"({"onboardingCompleted": true, "apiEnabled": true, "apiToken": ")" << kToken << "\"}";
    writeTone(scratch / "a.wav", 1000.0, 0.2, 120.0);
    writeTone(scratch / "b.wav", 440.0, 0.2, 120.0);
    writeTone(scratch / "voice.wav", 660.0, 0.2, 120.0);
  }

  // The program, as `make run` starts it on a desktop without a display.
  std::unique_ptr<Background> start() {
    const std::string log = (scratch / "pelorin.log").string();
    auto program = std::make_unique<Background>(std::vector<std::string>{
        "env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "PELORIN_AUDIO_CONFIG",
        "HOME=" + (scratch / "home").string(), "XDG_CONFIG_HOME=" + (scratch / "config").string(),
        "XDG_DATA_HOME=" + (scratch / "data").string(), "PELORIN_RING_DIR=" + (scratch / "rings").string(),
        "QT_QPA_PLATFORM=offscreen", "LV2_PATH=" + (scratch / "none").string(),
        "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent", "sh", "-c", std::string("exec \"$0\" >>") + log + " 2>&1",
        PELORIN_PROGRAM});
    return program;
  }
  std::string log() const { return testing::runTool("cat " + (scratch / "pelorin.log").string()); }
  bool running(Background& program) {
    return waitUntil([&] { return log().find("Audio engine started") != std::string::npos; }, 30.0) &&
           waitUntil([] { return testing::defaultMetadata("default.audio.sink") == "PelorinDevice_UID"; }, 10.0) &&
           waitUntil([] { return !api("GET", "/api/status").is_discarded(); }, 10.0) && program.running();
  }
  std::vector<float> heardAt(const std::string& sink, double seconds = 1.5) {
    return testing::listen(sink, seconds, scratch.path());
  }
  std::uint32_t deviceId(const std::string& name) {
    for (const auto& d : api("GET", "/api/devices").value("devices", Json::array()))
      if (d.value("name", "") == name) return d.value("id", 0u);
    return 0;
  }
  // The client id the client file gives process `pid`.
  std::optional<std::uint32_t> clientOf(pid_t pid) {
    const std::string bytes = testing::runTool("cat " + (scratch / "rings" / ring::kClientFileName).string());
    for (std::size_t at = 0; at + ring::kClientRecordSize <= bytes.size(); at += ring::kClientRecordSize) {
      std::int32_t process = 0;
      std::uint32_t client = 0;
      std::memcpy(&process, bytes.data() + at + ring::kClientProcessOffset, 4);
      std::memcpy(&client, bytes.data() + at + ring::kClientIdOffset, 4);
      if (process == pid) return client;
    }
    return std::nullopt;
  }

  testing::ScratchFolder scratch;
};

TEST_F(ProgramOnPipeWireTest, ApplicationsPlayThroughPelorinToTheRealSpeakers) {
  auto program = start();
  ASSERT_TRUE(running(*program)) << log();
  EXPECT_NE(log().find("Audio system: PipeWire 0.3"), std::string::npos);

  // (a) The application's tone, and the equalizer's gain at its frequency.
  auto app = testing::playFile(scratch / "a.wav");
  ASSERT_TRUE(waitUntil([&] { return level(heardAt("speakers_builtin", 1.0), 1000) > 0.05; }, 10.0)) << log();
  ASSERT_EQ(api("POST", "/api/eq/enabled", "true").value("ok", false), true);
  ASSERT_EQ(api("POST", "/api/eq/band", R"({"index": 5, "frequency": 1000, "gain": 0, "q": 1.4})").value("ok", false),
            true);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const double flat = level(heardAt("speakers_builtin"), 1000);
  ASSERT_GT(flat, 0.05);
  api("POST", "/api/eq/band", R"({"index": 5, "gain": -9})");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_NEAR(dB(level(heardAt("speakers_builtin"), 1000) / flat), -9.0, 0.5);
  api("POST", "/api/eq/band", R"({"index": 5, "gain": 0})");

  // (b) Two applications: one's mix-strip volume at 0.5 lowers that one
  // only, by 6 dB (the mix strip stores it in the volume file).
  auto other = testing::playFile(scratch / "b.wav", "", "paplay");
  ASSERT_TRUE(waitUntil([&] { return clientOf(app->pid()) && clientOf(other->pid()); }, 5.0));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto both = heardAt("speakers_builtin");
  const double aBefore = level(both, 1000), bBefore = level(both, 440);
  {
    char record[ring::kVolumeRecordSize];
    const std::uint32_t client = *clientOf(app->pid());
    const float half = 0.5f;
    std::memcpy(record, &client, 4);
    std::memcpy(record + 4, &half, 4);
    std::ofstream(scratch / "rings" / ring::kVolumeFileName, std::ios::binary).write(record, sizeof record);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  const auto after = heardAt("speakers_builtin");
  EXPECT_NEAR(dB(level(after, 1000) / aBefore), -6.02, 0.5);
  EXPECT_NEAR(dB(level(after, 440) / bBefore), 0.0, 0.5);
  other->stop();

  // (c) The other output, chosen in the routing module, takes the sound.
  const std::uint32_t usb = deviceId("USB Audio");
  ASSERT_NE(usb, 0u);
  EXPECT_EQ(api("POST", "/api/device", "{\"id\": " + std::to_string(usb) + "}").value("ok", false), true);
  EXPECT_TRUE(waitUntil([&] { return level(heardAt("speakers_usb", 1.0), 1000) > 0.02; }, 5.0));
  EXPECT_LT(level(heardAt("speakers_builtin", 1.0), 1000), 1e-3);

  // The chosen output unplugged: the sound falls back to the one left.
  testing::runTool("pw-cli destroy speakers_usb");
  EXPECT_TRUE(waitUntil([&] { return level(heardAt("speakers_builtin", 1.0), 1000) > 0.02; }, 10.0)) << log();

  // (f) An application recording from Pelorin's input hears the microphone.
  auto voice = testing::playFile(scratch / "voice.wav", "mic_feed");
  EXPECT_TRUE(waitUntil([&] {
    return level(testing::listen("PelorinDevice_UID.input", 1.5, scratch.path(), false), 660) > 0.05;
  }, 15.0)) << log();
  voice->stop();

  // (e) The server killed and started again: the program is back on it
  // and an application started then plays through it.
  app->stop();
  ASSERT_TRUE(testing::restartServer());
  EXPECT_TRUE(waitUntil([] { return testing::defaultMetadata("default.audio.sink") == "PelorinDevice_UID"; }, 10.0))
      << log();
  app = testing::playFile(scratch / "a.wav");
  EXPECT_TRUE(waitUntil([&] {
    return level(heardAt("speakers_builtin", 1.0), 1000) > 0.02 || level(heardAt("speakers_usb", 1.0), 1000) > 0.02;
  }, 15.0)) << log();
  EXPECT_TRUE(program->running());

  // (d) Quitting gives the default back; the application plays on the real
  // device without Pelorin.
  program->stop();
  EXPECT_TRUE(waitUntil([] {
    const std::string sink = testing::defaultMetadata("default.audio.sink");
    return sink == "speakers_builtin" || sink == "speakers_usb";
  }, 5.0));
  const std::string real = testing::defaultMetadata("default.audio.sink");
  EXPECT_TRUE(waitUntil([&] { return level(heardAt(real, 1.0), 1000) > 0.1; }, 10.0));
}

TEST_F(ProgramOnPipeWireTest, AfterASigkillTheDefaultFallsBackToARealDevice) {
  auto program = start();
  ASSERT_TRUE(running(*program)) << log();
  auto app = testing::playFile(scratch / "a.wav");
  ASSERT_TRUE(waitUntil([&] { return level(heardAt("speakers_builtin", 1.0), 1000) > 0.05; }, 10.0)) << log();
  ::kill(program->pid(), SIGKILL);
  program->stop();
  EXPECT_TRUE(waitUntil([] {
    const std::string sink = testing::defaultMetadata("default.audio.sink");
    return sink == "speakers_builtin" || sink == "speakers_usb";
  }, 2.0));
  EXPECT_FALSE(testing::nodeProps("PelorinDevice_UID").is_object());
  const std::string real = testing::defaultMetadata("default.audio.sink");
  EXPECT_TRUE(waitUntil([&] { return level(heardAt(real, 1.0), 1000) > 0.1; }, 5.0));
}

}  // namespace
}  // namespace pelorin::shell
