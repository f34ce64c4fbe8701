#pragma once
// An H.264 (libx264) or HEVC (libx265) encoder fed with BGRA pixel buffers:
// each buffer is scaled and converted to 4:2:0 YUV at the encoder's size.
// An encoder given threads of its own also converts on several threads.
#include <cstdint>
#include <functional>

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
  void finish(const PacketSink& sink);

 private:
  void drain(const PacketSink& sink);
  void convert(const PixelBuffer& buffer);
  void convertOnThreads(const PixelBuffer& buffer);

  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* sws_ = nullptr;
  int conversionThreads_ = 1;
  SwsContext* threadedSws_ = nullptr;  // for the size below
  int threadedWidth_ = 0, threadedHeight_ = 0;
  AVFrame* source_ = nullptr;  // wraps the buffer being converted
};

}  // namespace pelorin::media
