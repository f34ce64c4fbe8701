/*
 * Looks up an interpolated cursor position in a recorded track and moves the track to and from its
 * JSON sidecar. Writing goes from toJSON to the store file and throws on failure, while read and
 * fromJSON report failure as an empty result. Loaded values are clamped, so position works on
 * finite times and coordinates within the area.
 */
#include "CursorTrack.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "core/StoreFile.h"

namespace pelorin::recording {

std::optional<std::pair<double, double>> CursorTrack::position(double t) const {
  if (samples.empty()) return std::nullopt;
  const CursorSample& first = samples.front();
  const CursorSample& last = samples.back();
  if (t <= first.t) return std::pair{first.x, first.y};
  if (t >= last.t) return std::pair{last.x, last.y};
  // Halves the range while keeping samples[lo].t <= t < samples[hi].t, until the two are
  // neighbours. With times 0, 1, 2, 3 and t = 1.5, lo becomes 1, then hi becomes 2, and f is 0.5.
  // Among equal times the last sample is the one used as the start.
  std::size_t lo = 0, hi = samples.size() - 1;
  while (lo + 1 < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (t >= samples[mid].t) lo = mid;
    else hi = mid;
  }
  const CursorSample& a = samples[lo];
  const CursorSample& b = samples[hi];
  // Guards the division, for instance when a NaN t meets a single sample and a and b are the same.
  if (!(b.t - a.t > 0)) return std::pair{a.x, a.y};
  const double f = (t - a.t) / (b.t - a.t);
  return std::pair{a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)};
}

std::string CursorTrack::toJSON() const {
  nlohmann::ordered_json root;
  // This reference points into root, and ordered_json keeps its members in a vector, so it must
  // not be used once "clicks" is added.
  auto& list = root["samples"] = nlohmann::ordered_json::array();
  for (const CursorSample& s : samples) list.push_back({{"t", s.t}, {"x", s.x}, {"y", s.y}});
  root["clicks"] = clicks;
  return root.dump();
}

namespace {
// Stored values outside their range are brought into it: positions to the
// area, times to a finite span.
double clampedTime(double t) { return std::clamp(t, 0.0, kMaxCursorSeconds); }
}  // namespace

std::optional<CursorTrack> CursorTrack::fromJSON(const std::string& text) try {
  // With exceptions turned off, malformed text gives a discarded value, which fails the is_object
  // test.
  const auto root = nlohmann::json::parse(text, nullptr, false);
  if (!root.is_object()) return std::nullopt;
  const auto samples = root.find("samples");
  const auto clicks = root.find("clicks");
  if (samples == root.end() || clicks == root.end() || !samples->is_array() || !clicks->is_array())
    return std::nullopt;
  CursorTrack track;
  for (const auto& item : *samples) {
    if (!item.is_object()) return std::nullopt;
    CursorSample s;
    for (auto [key, field] : {std::pair{"t", &s.t}, std::pair{"x", &s.x}, std::pair{"y", &s.y}}) {
      const auto value = item.find(key);
      if (value == item.end() || !value->is_number()) return std::nullopt;
      *field = value->get<double>();
    }
    s.t = clampedTime(s.t);
    s.x = std::clamp(s.x, 0.0, 1.0);
    s.y = std::clamp(s.y, 0.0, 1.0);
    track.samples.push_back(s);
  }
  for (const auto& click : *clicks) {
    if (!click.is_number()) return std::nullopt;
    track.clicks.push_back(clampedTime(click.get<double>()));
  }
  return track;
} catch (...) {
  return std::nullopt;  // out of memory or a value that does not convert
}

std::optional<CursorTrack> CursorTrack::read(const std::filesystem::path& path) {
  const auto text = files::readStoreFile(path, kMaxSidecarBytes);
  if (!text) return std::nullopt;
  return fromJSON(*text);
}

void CursorTrack::write(const std::filesystem::path& path) const {
  if (const auto written = files::writeStoreFile(path, toJSON()); !written) throw std::runtime_error(written.error());
}

std::filesystem::path cursorSidecarPath(const std::filesystem::path& videoPath) {
  std::filesystem::path sidecar = videoPath;
  // Only the last extension is replaced: a.b.mp4 becomes a.b.cursor.json.
  return sidecar.replace_extension("cursor.json");
}

}  // namespace pelorin::recording
