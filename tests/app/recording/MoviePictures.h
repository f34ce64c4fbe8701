#pragma once
// What a movie's pictures show: their size, the colour at one place frame
// by frame, and whether a source's colour changes landed in it at the times
// they were made (the check of a take whose source changes colour each
// second).
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace pelorin::testing {

// The movie's picture size, as "WIDTHxHEIGHT".
inline std::string pictureSize(const std::filesystem::path& movie) {
  QProcess probe;
  probe.start("ffprobe", {"-v", "quiet", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of",
                          "csv=s=x:p=0", QString::fromStdString(movie.string())});
  probe.waitForFinished(30000);
  return QString::fromUtf8(probe.readAllStandardOutput()).trimmed().toStdString();
}

// The colour (0xRRGGBB) of the 8 x 8 pixels from (x, y), averaged, of every
// frame of `movie`, with the frame's time.
inline std::vector<std::pair<double, std::uint32_t>> frameColours(const std::filesystem::path& movie, int x, int y) {
  QProcess probe;
  probe.start("ffprobe", {"-v", "quiet", "-select_streams", "v:0", "-show_entries", "frame=pts_time", "-of", "csv=p=0",
                          QString::fromStdString(movie.string())});
  probe.waitForFinished(60000);
  const QStringList times = QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  QProcess decode;
  // Each frame of the file once, as ffprobe lists them: by default ffmpeg
  // would fill a take's gaps (frames a busy encoder dropped) with copies,
  // and every picture after a gap would pair with a later frame's time.
  decode.start("ffmpeg", {"-v", "error", "-i", QString::fromStdString(movie.string()), "-vf",
                          QString("crop=8:8:%1:%2,scale=1:1").arg(x).arg(y), "-fps_mode", "passthrough", "-f",
                          "rawvideo", "-pix_fmt", "rgb24", "-"});
  decode.waitForFinished(60000);
  const QByteArray pixels = decode.readAllStandardOutput();
  std::vector<std::pair<double, std::uint32_t>> frames;
  for (int i = 0; i < times.size() && (i + 1) * 3 <= pixels.size(); ++i)
    frames.emplace_back(times[i].toDouble(), (std::uint32_t(quint8(pixels[i * 3])) << 16) |
                                                 (std::uint32_t(quint8(pixels[i * 3 + 1])) << 8) |
                                                 quint8(pixels[i * 3 + 2]));
  return frames;
}

// Two colours alike but for the encoder's rounding.
inline bool nearColour(std::uint32_t a, std::uint32_t b) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 40) return false;
  return true;
}

// A colour held by consecutive frames: the colour, its first and last frame's time.
struct ColourRun {
  std::uint32_t colour;
  double first, last;
};

inline std::vector<ColourRun> colourRuns(const std::vector<std::pair<double, std::uint32_t>>& frames) {
  std::vector<ColourRun> runs;
  for (const auto& [t, colour] : frames) {
    if (runs.empty() || !nearColour(runs.back().colour, colour)) runs.push_back({colour, t, t});
    else runs.back().last = t;
  }
  return runs;
}

// The offsets from the host clock to the file's time that put each change
// (sent at `changedAt[i]`, host nanoseconds, the start of run i + 1)
// between the last frame of the old colour and the first of the new one,
// give or take its way to the capture and one frame: every change is in the
// file at the time it was sent when lowest <= highest. A frame is
// stamped with the time its slot fell due, which a busy machine's late
// wake puts up to a frame before the pixels it took: a new colour may lie
// that much before its change.
struct ChangeOffsets {
  double lowest = -1e9, highest = 1e9;
};

inline ChangeOffsets changeOffsets(const std::vector<ColourRun>& runs, const std::vector<std::int64_t>& changedAt) {
  ChangeOffsets offsets;
  for (std::size_t i = 1; i < runs.size() && i <= changedAt.size(); ++i) {
    const double shown = double(changedAt[i - 1]) / 1e9;
    offsets.lowest = std::max(offsets.lowest, shown - runs[i].first - 0.003 - 1.0 / 60);
    offsets.highest = std::min(offsets.highest, shown - runs[i - 1].last + 0.030);
    std::printf("change %zu sent at %.4f s: last old frame %.4f s, first new %.4f s in the file\n", i, shown,
                runs[i - 1].last, runs[i].first);
  }
  return offsets;
}

}  // namespace pelorin::testing
