// The microphone's ways of failing: a unit that does not start, renders that
// fail, the ring file replaced or unusable, the input device changing rate
// or dying.
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "AudioEngine.h"
#include "support/MicrophoneFixture.h"

namespace pelorin::audio {
namespace {

using namespace std::chrono_literals;
using Auth = sim::CaptureAuthorization::AuthorizationStatus;
namespace fs = std::filesystem;

std::string withStatus(const char* text, sim::Status status) { return text + std::to_string(status); }

class AudioEngineMicrophoneFailureTest : public testing::MicrophoneFixture {};

TEST_F(AudioEngineMicrophoneFailureTest, AFailedStartIsRetriedOnlyAfterFiveGatingSteps) {
  AudioEngine& e = makeEngine();
  mic().setHoggedByOtherProcess(true);
  startRecording();
  std::vector<std::chrono::milliseconds> attempts;
  const std::string attempt = "Virtual mic consumption detected, starting capture";
  for (std::chrono::milliseconds t{0}; t < 1200ms; t += kSlice) {
    const std::size_t before = countLogged(attempt);
    run(kSlice);
    if (countLogged(attempt) > before) attempts.push_back(t);
  }
  ASSERT_EQ(attempts.size(), 3u);
  EXPECT_EQ(attempts[1] - attempts[0], 500ms);
  EXPECT_EQ(attempts[2] - attempts[1], 500ms);
  EXPECT_EQ(countLogged(withStatus("Mic capture: AudioOutputUnitStart failed: ", sim::status::kDeviceUnavailable)), 3u);
  EXPECT_FALSE(e.isCapturingMic());

  mic().setHoggedByOtherProcess(false);
  runUntil([&] { return e.isCapturingMic(); }, 600ms);
  stopRecording();
}

TEST_F(AudioEngineMicrophoneFailureTest, ThirtyFailedRendersRebuildTheUnitAfterABackOff) {
  const struct {
    const char* name;
    std::function<void(testing::MicrophoneFixture&)> breakIt;
    std::chrono::milliseconds within;
  } cases[] = {
      {"capture access withdrawn", [](auto& f) { f.system->captureAuthorization().setStatus(Auth::denied); },
       1s},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    freshMachine();
    AudioEngine& e = makeEngine();
    startRecording();
    runUntil([&] { return e.isCapturingMic(); }, 1s);
    run(100ms);
    tc.breakIt(*this);
    const std::int64_t head = micWriteHead();
    runUntil([&] { return !e.isCapturingMic(); }, tc.within);
    EXPECT_TRUE(logged("Mic capture: render failing while virtual mic is in use, rebuilding capture unit"));
    EXPECT_GE(e.micRestartBackoffTicks(), 4);
    EXPECT_LE(micWriteHead() - head, 1024);  // at most the block in flight when it broke
    stopRecording();
  }
}

TEST_F(AudioEngineMicrophoneFailureTest, WithdrawnAccessKeepsTheUnitClosedUntilGrantedAgain) {
  AudioEngine& e = makeEngine();
  startRecording();
  runUntil([&] { return e.isCapturingMic(); }, 1s);
  system->captureAuthorization().setStatus(Auth::denied);
  runUntil([&] { return !e.isCapturingMic(); }, 1s);
  run(2s);
  EXPECT_FALSE(e.isCapturingMic());
  system->captureAuthorization().setStatus(Auth::authorized);
  runUntil([&] { return e.isCapturingMic(); }, 700ms);
  stopRecording();
}

TEST_F(AudioEngineMicrophoneFailureTest, ARecreatedRingFileIsMappedAnewAndTheUnitReleased) {
  AudioEngine& e = makeEngine();
  startRecording();
  runUntil([&] { return e.isCapturingMic(); }, 1s);
  const std::uint64_t oldInode = e.micRing().inode();

  // A new file of the full size, initialised, moved over the path.
  const fs::path fresh = driver->ringDir() / "fresh.shm";
  {
    std::vector<char> bytes(ring::kFileSize, 0);
    const std::uint32_t header[] = {ring::kCapacity, ring::kChannelCount, ring::kInitialSampleRate, 1};
    std::memcpy(bytes.data() + 8, header, sizeof header);
    std::ofstream(fresh, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const fs::path old = driver->ringDir() / "old.shm";
  fs::rename(micRingPath(), old);  // keeps the old inode from being reused
  fs::rename(fresh, micRingPath());
  runUntil([&] { return !e.isCapturingMic(); }, 200ms);
  EXPECT_NE(e.micRing().inode(), oldInode);
  EXPECT_TRUE(logged("Mic SHM mapped (inode " + std::to_string(e.micRing().inode()) + ")"));
  EXPECT_EQ(e.micReadCycles(), 0);
  stopRecording();
}

// Whatever is at the path instead of a usable ring file, it is never mapped,
// and a failure is logged once, not on every gating step. A file cut short is
// the driver's to make whole again while its I/O runs (on its own clock): the
// engine maps it only once it is whole.
TEST_F(AudioEngineMicrophoneFailureTest, AnUnusableRingFileIsNeverMappedAndLoggedOnceNotPerStep) {
  const struct {
    const char* name;
    void (*make)(const fs::path& ringPath, const fs::path& elsewhere);
    std::size_t failures;  // "failed to map" lines
    bool driverMendsIt;
  } cases[] = {
      // A link counts as a missing file: nothing to map, nothing to report.
      {"symbolic link", [](const fs::path& p, const fs::path& e) { fs::rename(p, e), fs::create_symlink(e, p); }, 0,
       false},
      {"short file", [](const fs::path& p, const fs::path&) { fs::resize_file(p, ring::kFileSize - 8); }, 1, true},
      {"hard link", [](const fs::path& p, const fs::path& e) { fs::create_hard_link(p, e); }, 1, false},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    freshMachine();
    tc.make(micRingPath(), driver->ringDir() / "elsewhere.shm");
    AudioEngine& e = makeEngine();
    startRecording();
    run(1s);
    const std::size_t failures = countLogged("Mic SHM: failed to map " + micRingPath().string());
    if (tc.driverMendsIt && e.micRing().writable()) {
      std::error_code ec;
      EXPECT_EQ(fs::file_size(micRingPath(), ec), ring::kFileSize);
      EXPECT_LE(failures, tc.failures);
    } else {
      EXPECT_FALSE(e.micRing().writable());
      EXPECT_FALSE(e.micRing().hasReadOnly());
      EXPECT_EQ(e.micReadCycles(), 0);
      EXPECT_EQ(failures, tc.failures);
    }
    stopRecording();
  }
}

TEST_F(AudioEngineMicrophoneFailureTest, AnInputRateChangeRebuildsAtTheNewRateAndADeadDeviceIsReleased) {
  AudioEngine& e = captureFromToneMic(44100.0);
  sim::HardwareDevice& toneMic = this->toneMic();
  EXPECT_EQ(e.micRenderer().captureSampleRate(), 44100.0);

  ASSERT_EQ(toneMic.setNominalSampleRate(48000.0), sim::status::kOk);
  queue.runPending();  // the listener, then its hop onto the main queue
  queue.runPending();
  EXPECT_FALSE(e.isCapturingMic());
  EXPECT_TRUE(logged("Mic capture: input device sample rate changed to 48000.000000 Hz, rebuilding capture unit"));
  runUntil([&] { return e.isCapturingMic(); }, 300ms);
  EXPECT_EQ(e.micRenderer().captureSampleRate(), 48000.0);

  toneMic.setAlive(false);
  queue.runPending();
  queue.runPending();
  EXPECT_FALSE(e.isCapturingMic());
  EXPECT_FALSE(toneMic.isRunning());
  EXPECT_TRUE(logged("Mic capture: input device died, releasing capture unit"));
  stopRecording();
}

}  // namespace
}  // namespace pelorin::audio
