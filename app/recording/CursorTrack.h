#pragma once
// The cursor of a screen recording over time: samples of its position,
// normalised to the captured area, and the times of button presses, both on
// the recording's own clock (pauses left out). Stored beside the video as
// "N.cursor.json"; the editor's export reads it back to follow the cursor.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelorin::recording {

// The largest sidecar read back: about 500,000 samples, more than two hours
// of cursor at one sample every 16 ms. A longer one gives no track.
inline constexpr std::size_t kMaxSidecarBytes = 32u << 20;
// Times read back are kept within 0 … this many seconds.
inline constexpr double kMaxCursorSeconds = 1e7;

struct CursorSample {
  double t = 0;  // seconds on the recording clock
  double x = 0;  // 0 at the left edge of the area, 1 at the right
  double y = 0;  // 0 at the top edge, 1 at the bottom
  bool operator==(const CursorSample&) const = default;
};

struct CursorTrack {
  std::vector<CursorSample> samples;  // t never decreases
  std::vector<double> clicks;

  // The position at time t: the end samples outside the track, linear
  // interpolation between the two samples around t inside it.
  std::optional<std::pair<double, double>> position(double t) const;

  // Compact JSON: {"samples":[{"t":..,"x":..,"y":..},...],"clicks":[...]}.
  std::string toJSON() const;
  // Both arrays are required, and t, x and y in every sample, all numbers;
  // other members are ignored. nullopt for anything else. Positions are
  // clamped to 0 … 1 and times to 0 … kMaxCursorSeconds.
  static std::optional<CursorTrack> fromJSON(const std::string& text);
  // nullopt when the file is missing, unreadable or invalid, not a regular
  // file, or longer than kMaxSidecarBytes; never blocks on what is there.
  static std::optional<CursorTrack> read(const std::filesystem::path& path);
  // Writes to a temporary file beside `path` and renames it over `path`, so
  // a reader never sees half a file; a link at `path` is written through to
  // its file. Throws std::runtime_error.
  void write(const std::filesystem::path& path) const;
};

// "N.cursor.json" beside "N.mp4" (or beside "N" without an extension).
std::filesystem::path cursorSidecarPath(const std::filesystem::path& videoPath);

}  // namespace pelorin::recording
