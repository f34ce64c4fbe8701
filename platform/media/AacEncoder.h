#pragma once
// An AAC encoder fed with planar float PCM of any length: it gathers the
// samples into the encoder's 1024-frame packets and hands each packet, with
// its time in samples, to a sink. Shared by M4A files and the asset writer.
#include <cstdint>
#include <functional>

struct AVCodecContext;
struct AVAudioFifo;
struct AVFrame;
struct AVPacket;

namespace pelorin::media {

class AacEncoder {
 public:
  using PacketSink = std::function<void(AVPacket*)>;

  // Throws MediaError when the encoder refuses the parameters.
  AacEncoder(int sampleRate, int channels, std::int64_t bitRate, bool globalHeader);
  ~AacEncoder();
  AacEncoder(const AacEncoder&) = delete;
  AacEncoder& operator=(const AacEncoder&) = delete;

  AVCodecContext* context() const { return ctx_; }
  // channels planes of `frames` floats each.
  void encode(const float* const* planes, int frames, const PacketSink& sink);
  // Encodes what is gathered (padded to a packet) and drains the encoder.
  void finish(const PacketSink& sink);

 private:
  void sendFrame(int frames, const PacketSink& sink);
  void drain(const PacketSink& sink);

  AVCodecContext* ctx_ = nullptr;
  AVAudioFifo* fifo_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  std::int64_t nextPts_ = 0;
};

}  // namespace pelorin::media
