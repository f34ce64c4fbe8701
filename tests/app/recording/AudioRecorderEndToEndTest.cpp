// Audio takes on the simulated audio system: a simulated application plays
// noise through the engine, the recorder takes the engine's output into
// WAV, AIFF and M4A, and each file is compared with what the speakers
// received, across a pause.
#include <QFile>
#include <cmath>
#include <cstring>
#include <vector>

#include "AudioEngine.h"
#include "support/EngineFixture.h"
#include "support/SignalTools.h"
#include "../../platform/media/support/MediaProbe.h"

namespace pelorin::audio {
namespace {

using namespace std::chrono_literals;
using recording::RecordingFormat;

constexpr sim::HostTime kSecond = sim::kHostTicksPerSecond;

struct Take {
  std::vector<float> file;       // interleaved stereo, 48 kHz
  std::vector<float> speakers;   // everything the speakers received
  std::size_t armedAt = 0;       // speaker frame count when the take began
  std::size_t pausedAt = 0;
  std::size_t resumedAt = 0;
  double reportedDuration = -1;
};

// Frames from `from` on where a and b agree exactly.
std::size_t matchingRun(const std::vector<float>& a, std::size_t ia, const std::vector<float>& b, std::size_t ib) {
  std::size_t n = 0;
  while (2 * (ia + n) + 1 < a.size() && 2 * (ib + n) + 1 < b.size() && a[2 * (ia + n)] == b[2 * (ib + n)] &&
         a[2 * (ia + n) + 1] == b[2 * (ib + n) + 1])
    ++n;
  return n;
}

// The lag near `around` where b's stretch best matches a's, by normalised
// cross-correlation of the left channel over `count` frames.
std::pair<long, double> bestLag(const std::vector<float>& a, std::size_t ia, const std::vector<float>& b,
                                long around, long span, std::size_t count) {
  std::pair<long, double> best{0, -1};
  for (long lag = around - span; lag <= around + span; ++lag) {
    if (lag < 0 || 2 * (lag + count) > b.size()) continue;
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t k = 0; k < count; ++k) {
      const double x = a[2 * (ia + k)], y = b[2 * (lag + k)];
      ab += x * y, aa += x * x, bb += y * y;
    }
    const double c = ab / std::sqrt(aa * bb + 1e-30);
    if (c > best.second) best = {lag, c};
  }
  return best;
}

class AudioRecorderEndToEndTest : public testing::EngineFixture {
 protected:
  Take record(RecordingFormat format) {
    const auto input = testing::noise(20 * 48000);
    const auto wav = driver->root() / "noise.wav";
    testing::writeWav(wav, input);
    AudioEngine& e = makeEngine();
    EXPECT_TRUE(e.isRunning());
    AudioRecorder& r = e.recorder();
    r.revealInFileManager = nullptr;
    Take take;
    r.onRecordingStopped = [&](const QUrl&, double d) { take.reportedDuration = d; };
    r.setSelectedFormat(format);
    auto player = system->playApplication({sim::SimulatedApplicationConfig::Kind::WavFile, 0, 0, wav, {}});
    EXPECT_TRUE(player) << player.error();
    clock.advance(kSecond / 2);

    const QString path = QString::fromStdString(::testing::TempDir()) + "/take." +
                         QString::fromLatin1(recording::fileExtension(format).data());
    r.runSavePanel = [&](const recording::SavePanelOptions&) { return std::optional<QUrl>(QUrl::fromLocalFile(path)); };
    take.armedAt = sink().frameCount();
    r.startRecording();
    EXPECT_TRUE(r.isRecording());
    advanceBoth(1000ms);
    take.pausedAt = sink().frameCount();
    r.pauseRecording();
    advanceBoth(500ms);
    take.resumedAt = sink().frameCount();
    r.resumeRecording();
    advanceBoth(1000ms);
    r.stopRecording();
    take.speakers = sink().samples();
    take.file = media::test::decodeAudio(path.toStdString());
    if (format != RecordingFormat::m4a) take.file = rawSamples(path.toStdString(), format);
    return take;
  }

  // Audio and the main queue advance together, in blocks the writer keeps up with.
  void advanceBoth(std::chrono::milliseconds total) {
    for (auto t = 0ms; t < total; t += 100ms) {
      clock.advance(kSecond / 10);
      queue.advance(100ms);
      std::this_thread::sleep_for(2ms);
    }
  }

  // The float samples after the header, exactly as stored.
  static std::vector<float> rawSamples(const std::filesystem::path& path, RecordingFormat format) {
    const auto bytes = media::test::readBytes(path);
    const std::size_t header = format == RecordingFormat::wav ? 68 : 72;
    std::vector<float> out((bytes.size() - header) / 4);
    for (std::size_t i = 0; i < out.size(); ++i) {
      std::uint8_t b[4];
      std::memcpy(b, &bytes[header + 4 * i], 4);
      if (format == RecordingFormat::aiff) std::swap(b[0], b[3]), std::swap(b[1], b[2]);
      std::memcpy(&out[i], b, 4);
    }
    return out;
  }
};

TEST_F(AudioRecorderEndToEndTest, PcmTakesHoldExactlyWhatTheSpeakersReceivedWithoutThePause) {
  for (RecordingFormat format : {RecordingFormat::wav, RecordingFormat::aiff}) {
    SCOPED_TRACE(std::string(recording::rawValue(format)));
    const Take t = record(format);
    const std::size_t frames = t.file.size() / 2;
    const std::size_t before = t.pausedAt - t.armedAt, after = t.speakers.size() / 2 - t.resumedAt;
    ASSERT_GT(frames, 48000u);
    // The take starts at the first block rendered after the start.
    const std::size_t first = matchingRun(t.file, 0, t.speakers, t.armedAt);
    EXPECT_EQ(first, before) << "the first stretch is the speakers' output from the start to the pause";
    EXPECT_EQ(matchingRun(t.file, first, t.speakers, t.resumedAt), frames - first)
        << "after the pause the file goes on with what was played after the resume, with no gap";
    EXPECT_EQ(frames, before + after);
    EXPECT_NEAR(t.reportedDuration, 2.0, 0.1);
    EXPECT_NEAR(frames / 48000.0, t.reportedDuration, 0.1) << "the length agrees with the reported duration";
    engine.reset();
    system.reset();
  }
}

TEST_F(AudioRecorderEndToEndTest, M4aTakeCorrelatesWithTheSpeakers) {
  const Take t = record(RecordingFormat::m4a);
  const std::size_t frames = t.file.size() / 2;
  const std::size_t before = t.pausedAt - t.armedAt;
  ASSERT_NEAR(static_cast<double>(frames), 96000.0, 2048);  // the lags below read inside it
  const auto [lag1, c1] = bestLag(t.file, 4800, t.speakers, static_cast<long>(t.armedAt + 4800), 2048, 9600);
  // White noise loses its top octave to the AAC encoder's low-pass: the
  // correlation stays below 1, but its peak sits at the exact lag.
  EXPECT_GT(c1, 0.8);
  EXPECT_NEAR(lag1, static_cast<long>(t.armedAt + 4800), 1);
  const auto [lag2, c2] = bestLag(t.file, before + 4800, t.speakers, static_cast<long>(t.resumedAt + 4800), 2048, 9600);
  EXPECT_GT(c2, 0.8);
  EXPECT_NEAR(lag2, static_cast<long>(t.resumedAt + 4800), 1) << "the stretch after the pause follows at once";
  EXPECT_NEAR(t.reportedDuration, 2.0, 0.1);
}

TEST_F(AudioRecorderEndToEndTest, AFullDiskIsRefusedAtTheStart) {
  AudioEngine& e = makeEngine();
  AudioRecorder& r = e.recorder();
  r.availableSpace = [](const QString&) { return std::optional<qint64>(100 << 20); };
  const QString path = QString::fromStdString(::testing::TempDir()) + "/full.m4a";
  r.runSavePanel = [&](const recording::SavePanelOptions&) { return std::optional<QUrl>(QUrl::fromLocalFile(path)); };
  e.hotkeyManager().onAction(HotkeyAction::toggleRecording);  // the shortcut
  EXPECT_FALSE(r.isRecording());
  EXPECT_EQ(r.errorMessage(), "No hay espacio suficiente en el disco para grabar. Libera espacio e intentalo de nuevo.");
  EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
}  // namespace pelorin::audio
