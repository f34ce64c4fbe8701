#pragma once
// What an asset writer input encodes: video (codec, size, bit rate, expected
// frame rate) or AAC audio.
#include <cstdint>

namespace pelorin::media {

enum class FileType { mpeg4 };
enum class VideoCodec { h264, hevc };
enum class MediaType { video, audio };

struct VideoSettings {
  VideoCodec codec = VideoCodec::h264;
  int width = 0;   // at least 2; an odd side is encoded with 4:4:4 chroma
  int height = 0;  // at least 2
  std::int64_t averageBitRate = 8'000'000;
  // The rate the encoder plans for; frames keep their own times.
  int expectedFrameRate = 30;
  // 0: two seconds' worth of frames.
  int maxKeyFrameInterval = 0;
  // Frames the encoder works on at once, each with its own copy of the
  // picture and its reference planes; 0 lets the encoder pick (about one and
  // a half per core, which costs a frame's memory per thread).
  int encoderThreads = 0;
};

struct AudioSettings {
  int sampleRate = 48000;
  int channels = 2;
  std::int64_t bitRate = 128000;
};

}  // namespace pelorin::media
