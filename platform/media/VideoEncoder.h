#pragma once
// An H.264 (libx264) or HEVC (libx265) encoder fed with BGRA pixel buffers:
// each buffer is scaled and converted to 4:2:0 YUV at the encoder's size.
// Every packet carries its frame's duration: a frame lasts until the next
// one, the last until the end given to finish(), so players see the whole
// length of the last frame.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>

#include "AssetWriterSettings.h"
#include "PixelBuffer.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace pelorin::media {

class VideoEncoder {
 public:
  using PacketSink = std::function<void(AVPacket*)>;
  static constexpr int kTimeBase = 90000;  // ticks per second of pts

  // Throws MediaError when the codec is missing or refuses the settings.
  VideoEncoder(const VideoSettings& settings, bool globalHeader);
  ~VideoEncoder();
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  AVCodecContext* context() const { return ctx_; }
  void encode(const PixelBuffer& buffer, std::int64_t pts, const PacketSink& sink);
  // `endPts`: where the last frame ends; without it (or when it is not after
  // the last frame) the last frame lasts as long as the one before it, or one
  // frame at the expected rate.
  void finish(const PacketSink& sink, std::optional<std::int64_t> endPts = std::nullopt);

 private:
  void drain();
  // Hands on, in order, the held packets whose frame duration is known.
  void release(const PacketSink& sink);


  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* sws_ = nullptr;
  // Packets wait here until the frame after theirs (or the end) is known.
  std::deque<AVPacket*> held_;
  std::map<std::int64_t, std::int64_t> durations_;  // by pts
  std::optional<std::int64_t> lastPts_;
  std::int64_t lastDuration_ = 0;
  std::int64_t framesSent_ = 0;
};

}  // namespace pelorin::media
