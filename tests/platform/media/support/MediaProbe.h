#pragma once
// Independent checks of written media through the ffprobe and ffmpeg
// programs: stream facts as JSON, and decoded audio as float samples.
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

namespace pelorin::media::test {

inline std::string shellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline std::string runCapture(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    pclose(p);
  }
  return out;
}

// {"streams": [...], "format": {...}} or null when ffprobe fails.
inline nlohmann::json ffprobe(const std::filesystem::path& file) {
  const std::string out = runCapture(
      "ffprobe -v error -show_entries "
      "stream=codec_type,codec_name,profile,width,height,sample_rate,channels,duration,nb_frames:"
      "stream_side_data=rotation:format=duration,format_name -of json " +
      shellQuote(file.string()));
  return nlohmann::json::parse(out, nullptr, false);
}

// The file's audio decoded by ffmpeg to interleaved stereo float at 48 kHz.
inline std::vector<float> decodeAudio(const std::filesystem::path& file) {
  const std::string raw =
      runCapture("ffmpeg -v error -i " + shellQuote(file.string()) + " -f f32le -ac 2 -ar 48000 -");
  std::vector<float> samples(raw.size() / sizeof(float));
  std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
  return samples;
}

inline std::vector<std::uint8_t> readBytes(const std::filesystem::path& file, std::size_t max = SIZE_MAX) {
  std::vector<std::uint8_t> bytes;
  if (FILE* f = fopen(file.c_str(), "rb")) {
    int c;
    while (bytes.size() < max && (c = fgetc(f)) != EOF) bytes.push_back(static_cast<std::uint8_t>(c));
    fclose(f);
  }
  return bytes;
}

// The top-level boxes of an MPEG-4 file, in order: type, offset and size
// (32-bit sizes only, as the writers here use them), up to the first one
// the file does not hold whole.
struct TopBox {
  std::string type;
  std::uint64_t offset = 0, size = 0;
  std::uint64_t end() const { return offset + size; }
};
inline std::vector<TopBox> topLevelBoxes(const std::filesystem::path& file) {
  const std::vector<std::uint8_t> b = readBytes(file);
  std::vector<TopBox> boxes;
  for (std::uint64_t at = 0; at + 8 <= b.size();) {
    const std::uint64_t size = std::uint64_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
    if (size < 8 || at + size > b.size()) break;
    boxes.push_back({std::string(b.begin() + long(at) + 4, b.begin() + long(at) + 8), at, size});
    at += size;
  }
  return boxes;
}
// The n-th (from 0) top-level box of a type.
inline TopBox nthBox(const std::vector<TopBox>& boxes, const std::string& type, int n) {
  for (const TopBox& box : boxes)
    if (box.type == type && n-- == 0) return box;
  return {};
}

// A fresh, empty folder under the test temporary folder.
inline std::filesystem::path freshFolder(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() / ("pelorin-media-" + name + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace pelorin::media::test
