#pragma once
// What an asset writer input encodes: video (codec, size, bit rate or a
// capped quality, expected frame rate, encoder threads) or AAC audio.
#include <cstdint>

namespace pelorin::media {

enum class FileType { mpeg4 };
enum class VideoCodec { h264, hevc };
enum class MediaType { video, audio };

struct VideoSettings {
  VideoCodec codec = VideoCodec::h264;
  int width = 0;   // at least 2; an odd side is encoded with 4:4:4 chroma
  int height = 0;  // at least 2
  // 0: no target rate; the encoder keeps a constant quality instead.
  std::int64_t averageBitRate = 8'000'000;
  // The rate the encoder plans for; frames keep their own times.
  int expectedFrameRate = 30;
  // 0: two seconds' worth of frames.
  int maxKeyFrameInterval = 0;
  // Threads of the encoder itself; 0: as many as suit the machine (about one
  // and a half per core, each holding its own copy of the picture and its
  // reference planes, so a frame's memory per thread).
  int encoderThreads = 1;
  // Frames may be stored out of display order (B-frames), which delays the
  // stored times by the reordering depth for the file's index to undo.
  bool allowFrameReordering = true;
  // 0: none. Otherwise no second of the stream may hold more bits than
  // this (a one-second buffer of the decoder's verifier): the cap of a live
  // capture, whose still screens then cost next to nothing.
  std::int64_t dataRateLimit = 0;
};

struct AudioSettings {
  int sampleRate = 48000;
  int channels = 2;
  std::int64_t bitRate = 128000;
};

}  // namespace pelorin::media
