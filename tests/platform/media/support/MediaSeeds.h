#pragma once
// Small media files of every format the program opens, made at test time by
// the ffmpeg program: MP3 (stereo, mono, another rate, and streams spliced
// from two of them), M4A (AAC), MP4 with audio (and with video), WAV (16-bit
// and float), AIFF and FLAC. The tone is 440 Hz on the left (and the only
// channel of mono files) and 660 Hz on the right.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MediaProbe.h"

namespace pelorin::media::test {

struct MediaSeed {
  std::string name;  // the file name: its extension is the format's
  std::filesystem::path path;
  std::vector<std::uint8_t> bytes;
};

inline std::string toneSource(double seconds, int rate, int channels) {
  const std::string left = "0.5*sin(2*PI*440*t)";
  const std::string expression = channels == 1 ? left : left + "|0.5*sin(2*PI*660*t)";
  return "-f lavfi -i " + shellQuote("aevalsrc=" + expression + ":s=" + std::to_string(rate) + ":d=" +
                                     std::to_string(seconds));
}

// Runs ffmpeg with `arguments` writing `output`; false when nothing was written.
inline bool makeWithFfmpeg(const std::string& arguments, const std::filesystem::path& output) {
  runCapture("ffmpeg -v error -nostdin -y " + arguments + " " + shellQuote(output.string()) + " 2>&1");
  std::error_code ec;
  return std::filesystem::file_size(output, ec) > 0 && !ec;
}

// Bare MPEG audio frames (no tag, no info frame), so that two of them
// written one after the other are one stream that changes on the way.
inline std::string rawMp3(int bitrateK) {
  return "-c:a libmp3lame -b:a " + std::to_string(bitrateK) + "k -write_xing 0 -id3v2_version 0";
}

inline void concatenate(const std::filesystem::path& first, const std::filesystem::path& second,
                        const std::filesystem::path& output) {
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  for (const auto& part : {first, second}) {
    const auto bytes = readBytes(part);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
}

// The seeds, each `seconds` long (spliced ones twice that); an empty list
// when ffmpeg could not make one of them.
inline std::vector<MediaSeed> makeMediaSeeds(const std::filesystem::path& dir, double seconds = 0.25) {
  std::filesystem::create_directories(dir);
  const auto at = [&](const char* name) { return dir / name; };
  const std::string stereo44 = toneSource(seconds, 44100, 2);
  const std::string mono44 = toneSource(seconds, 44100, 1);
  const std::string stereo48 = toneSource(seconds, 48000, 2);
  const struct {
    const char* name;
    std::string arguments;
  } made[] = {
      {"stereo.mp3", stereo44 + " " + rawMp3(64)},
      {"mono.mp3", mono44 + " " + rawMp3(32)},
      {"stereo48.mp3", stereo48 + " " + rawMp3(64)},
      {"tagged.mp3", stereo44 + " -c:a libmp3lame -b:a 48k"},
      {"tone.m4a", stereo44 + " -c:a aac -b:a 64k"},
      {"mono.m4a", mono44 + " -c:a aac -b:a 32k"},
      {"movie.mp4", "-f lavfi -i " + shellQuote("testsrc=size=32x32:rate=10:duration=" + std::to_string(seconds)) +
                        " " + stereo48 + " -c:v libx264 -preset ultrafast -c:a aac -b:a 64k -shortest"},
      {"tone16.wav", stereo44 + " -c:a pcm_s16le"},
      {"float.wav", mono44 + " -c:a pcm_f32le"},
      {"tone.aiff", stereo44 + " -c:a pcm_s16be"},
      {"tone.flac", stereo44 + " -c:a flac"},
      {"mono.flac", mono44 + " -c:a flac"},
  };
  for (const auto& m : made)
    if (!makeWithFfmpeg(m.arguments, at(m.name))) return {};
  // A stream whose frames go from stereo to mono, and one whose rate
  // changes from 44100 to 48000 Hz; and the first carried by an MP4.
  concatenate(at("stereo.mp3"), at("mono.mp3"), at("stereo-then-mono.mp3"));
  concatenate(at("stereo.mp3"), at("stereo48.mp3"), at("44k-then-48k.mp3"));
  if (!makeWithFfmpeg("-i " + shellQuote(at("stereo-then-mono.mp3").string()) + " -c:a copy",
                      at("stereo-then-mono.mp4")))
    return {};

  std::vector<MediaSeed> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    MediaSeed seed{entry.path().filename().string(), entry.path(), readBytes(entry.path())};
    seeds.push_back(std::move(seed));
  }
  std::sort(seeds.begin(), seeds.end(), [](const MediaSeed& a, const MediaSeed& b) { return a.name < b.name; });
  return seeds;
}

}  // namespace pelorin::media::test
