#pragma once
// How a screen take's sound sits against its picture, measured as a person
// would with a flash and a click every second, only finer: a window whose
// white bar grows by one pixel a millisecond and starts again every second
// (the test's clock, shown on screen), and an application that clicks once
// a second. In the take, each click is heard at some point of the bar's
// second; that point stays put while sound and picture keep together, and
// moves by as much as the sound slips against the picture.
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "AssetReader.h"
#include "CaptureTypes.h"
#include "TestWindow.h"

namespace pelorin::testing {

// A WAV file of `seconds` of 16-bit stereo at 48 kHz: a half-millisecond click
// at the start of every second, silence between.
inline void writeClickEverySecond(const std::filesystem::path& path, std::uint32_t seconds = 40) {
  const std::uint32_t kFrames = seconds * 48000;
  std::vector<std::int16_t> samples(std::size_t(kFrames) * 2, 0);
  for (std::size_t second = 0; second < seconds; ++second)
    for (std::size_t i = 0; i < 24; ++i) samples[2 * (second * 48000 + i)] = samples[2 * (second * 48000 + i) + 1] = 26214;
  const auto le = [](std::ofstream& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(char((v >> (8 * i)) & 0xFF));
  };
  std::ofstream out(path, std::ios::binary);
  const std::uint32_t dataBytes = kFrames * 4;
  out.write("RIFF", 4), le(out, 36 + dataBytes, 4), out.write("WAVEfmt ", 8), le(out, 16, 4), le(out, 1, 2);
  le(out, 2, 2), le(out, 48000, 4), le(out, 48000 * 4, 4), le(out, 4, 2), le(out, 16, 2);
  out.write("data", 4), le(out, dataBytes, 4);
  out.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(dataBytes));
}

// The bar window, 1000 x 120 at (x, y), redrawn every millisecond on a
// thread of its own from creation to destruction: white from the left for
// as many pixels as milliseconds have passed in the current second of the
// host clock.
class SecondBar {
 public:
  static constexpr int kWidth = 1000;
  SecondBar(int x, int y) {
    thread_ = std::thread([this, x, y] {
      TestWindow window(x, y, kWidth, 120, {{kWidth, 0x000000}}, "Reloj de prueba");
      id_ = window.id();
      while (!stop_) {
        const int ms = int((capture::hostTimeNanosNow() / 1'000'000) % kWidth);
        std::vector<Stripe> stripes{{ms + 1, 0xFFFFFF}};
        if (ms + 1 < kWidth) stripes.push_back({kWidth - ms - 1, 0x000000});
        window.setStripes(stripes);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    while (id_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~SecondBar() {
    stop_ = true;
    thread_.join();
  }
  std::uint32_t id() const { return id_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::uint32_t> id_{0};
  std::thread thread_;
};

// Where in the bar's second each click of a take is heard.
struct ClickPhase {
  double fileSeconds;  // the click's time in the file
  double phaseMs;      // the bar's millisecond at that moment, 0 ... 1000
};

// Circular difference of two phases in milliseconds, -500 ... 500.
inline double phaseDifference(double a, double b) { return std::remainder(a - b, 1000.0); }

// The circular median of phases.
inline double medianPhase(const std::vector<double>& phases) {
  if (phases.empty()) return NAN;
  std::vector<double> around;
  for (double p : phases) around.push_back(phaseDifference(p, phases[0]));
  std::nth_element(around.begin(), around.begin() + long(around.size() / 2), around.end());
  return std::fmod(phases[0] + around[around.size() / 2] + 1000.0, 1000.0);
}

inline std::vector<ClickPhase> clickPhases(const std::filesystem::path& file) {
  media::AssetReader reader(file);
  auto video = reader.addVideoOutput(reader.tracks(media::MediaType::video).at(0).trackID);
  auto audio = reader.addAudioOutput(reader.tracks(media::MediaType::audio).at(0).trackID);
  reader.startReading();
  // Each frame: its time and the bar's millisecond it shows, as the bar's
  // clock less the file's (a phase: the picture's own place in the second).
  std::vector<std::pair<double, double>> frames;
  while (auto s = video->copyNextSampleBuffer()) {
    const media::PixelBuffer& picture = *s->pixelBuffer;
    const std::uint8_t* row = picture.row(picture.height() / 2);
    int white = 0;
    while (white < picture.width() && row[white * 4 + 1] > 128) ++white;
    if (white == 0) continue;
    const double t = s->presentationTime.seconds();
    frames.emplace_back(t, std::fmod(double(white - 1) - t * 1000.0 + 1e6, 1000.0));
  }
  std::vector<ClickPhase> clicks;
  double lastClick = -1;
  while (auto s = audio->copyNextSampleBuffer()) {
    const std::int16_t* data = s->audio->int16Channel(0);
    for (std::uint32_t i = 0; i < s->audio->frameLength(); ++i) {
      const double t = s->presentationTime.seconds() + double(i) / 48000;
      if (data[i * 2] < 0.4 * 32768 || t - lastClick < 0.5) continue;
      lastClick = t;
      std::vector<double> near;
      for (const auto& [ft, offset] : frames)
        if (std::abs(ft - t) <= 0.4) near.push_back(offset);
      // A few pictures give the clock's phase: a loaded encoder drops some.
      if (near.size() >= 5) clicks.push_back({t, std::fmod(medianPhase(near) + t * 1000.0, 1000.0)});
    }
  }
  return clicks;
}

// The circular median phase of the clicks heard between two file times.
inline double phaseBetween(const std::vector<ClickPhase>& clicks, double from, double to, int* count = nullptr) {
  std::vector<double> phases;
  for (const ClickPhase& c : clicks)
    if (c.fileSeconds >= from && c.fileSeconds <= to) phases.push_back(c.phaseMs);
  if (count) *count = int(phases.size());
  return medianPhase(phases);
}

// The clicks of a take paused once, `paused` seconds into its file, and
// `length` seconds long (the pause left out): the phase before the pause and
// after it, how many clicks each has, and how far the farthest of them lies
// from its side's phase. The clicks near the pause and the end are left out:
// a test's view of when a button took is a little late. Only the clicks of
// the four seconds on either side of the pause count: when a loaded machine
// holds the renderer back, the speakers, and the take with them, play late
// until the engine's cushion has caught up again, which takes a few seconds.
// (On a loaded machine single clicks stray by some milliseconds too: the
// window's clock is drawn late, or the picture taken late.)
struct PhasesAroundAPause {
  double before = NAN, after = NAN;
  int beforeCount = 0, afterCount = 0;
  double scatter = 0;
};

inline PhasesAroundAPause phasesAroundAPause(const std::vector<ClickPhase>& clicks, double paused, double length) {
  PhasesAroundAPause p;
  const double beforeFrom = std::max(0.5, paused - 4.7), beforeTo = paused - 0.5;
  const double afterFrom = paused + 0.5, afterTo = std::min(length - 0.3, paused + 4.7);
  p.before = phaseBetween(clicks, beforeFrom, beforeTo, &p.beforeCount);
  p.after = phaseBetween(clicks, afterFrom, afterTo, &p.afterCount);
  for (const ClickPhase& c : clicks) {
    if (c.fileSeconds >= beforeFrom && c.fileSeconds <= beforeTo)
      p.scatter = std::max(p.scatter, std::abs(phaseDifference(c.phaseMs, p.before)));
    if (c.fileSeconds >= afterFrom && c.fileSeconds <= afterTo)
      p.scatter = std::max(p.scatter, std::abs(phaseDifference(c.phaseMs, p.after)));
  }
  return p;
}

}  // namespace pelorin::testing
