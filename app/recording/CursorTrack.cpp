#include "CursorTrack.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace pelorin::recording {

std::optional<std::pair<double, double>> CursorTrack::position(double t) const {
  if (samples.empty()) return std::nullopt;
  const CursorSample& first = samples.front();
  const CursorSample& last = samples.back();
  if (t <= first.t) return std::pair{first.x, first.y};
  if (t >= last.t) return std::pair{last.x, last.y};
  std::size_t lo = 0, hi = samples.size() - 1;
  while (lo + 1 < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (t >= samples[mid].t) lo = mid;
    else hi = mid;
  }
  const CursorSample& a = samples[lo];
  const CursorSample& b = samples[hi];
  if (!(b.t - a.t > 0)) return std::pair{a.x, a.y};
  const double f = (t - a.t) / (b.t - a.t);
  return std::pair{a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)};
}

std::string CursorTrack::toJSON() const {
  nlohmann::ordered_json root;
  auto& list = root["samples"] = nlohmann::ordered_json::array();
  for (const CursorSample& s : samples) list.push_back({{"t", s.t}, {"x", s.x}, {"y", s.y}});
  root["clicks"] = clicks;
  return root.dump();
}

std::optional<CursorTrack> CursorTrack::fromJSON(const std::string& text) {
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
    track.samples.push_back(s);
  }
  for (const auto& click : *clicks) {
    if (!click.is_number()) return std::nullopt;
    track.clicks.push_back(click.get<double>());
  }
  return track;
}

std::optional<CursorTrack> CursorTrack::read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return fromJSON(text.str());
}

void CursorTrack::write(const std::filesystem::path& path) const {
  static std::atomic<unsigned> counter{0};
  std::filesystem::path temporary = path;
  temporary += ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("Cannot create " + temporary.string() + ": " + std::strerror(errno));
    out << toJSON();
    out.flush();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      throw std::runtime_error("Cannot write " + temporary.string());
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw std::runtime_error("Cannot replace " + path.string() + ": " + error.message());
  }
}

std::filesystem::path cursorSidecarPath(const std::filesystem::path& videoPath) {
  std::filesystem::path sidecar = videoPath;
  return sidecar.replace_extension("cursor.json");
}

}  // namespace pelorin::recording
