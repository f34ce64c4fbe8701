/*
 * Measures how far a recording plays by reading its packets to the end, and reports a length only
 * if one frame decodes. playableLength() picks one stream, tracks the earliest start and latest
 * end among its usable packets, and hands them to FirstFrame, which stops decoding once it has a
 * frame. A read error ends the scan like the end of the file, so what came before it still counts.
 */
#include "MediaReadback.h"

#include <memory>

#include "MediaError.h"
#include "SecureInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace pelorin::media {

namespace {

struct Closer {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
  void operator()(AVPacket* p) const { av_packet_free(&p); }
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
template <typename T>
using Owned = std::unique_ptr<T, Closer>;

// Feeds packets to the decoder until it gives a frame.
class FirstFrame {
 public:
  // A missing or unopenable decoder leaves decoder_ empty; feed() then does nothing and decoded()
  // stays false, so no length is given.
  explicit FirstFrame(const AVStream* stream) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return;
    decoder_.reset(avcodec_alloc_context3(codec));
    if (!decoder_ || avcodec_parameters_to_context(decoder_.get(), stream->codecpar) < 0 ||
        avcodec_open2(decoder_.get(), codec, nullptr) < 0)
      decoder_.reset();
    frame_.reset(av_frame_alloc());
  }
  bool decoded() const { return decoded_; }
  // A null packet flushes the decoder.
  void feed(const AVPacket* packet) {
    if (decoded_ || !decoder_ || !frame_) return;
    if (avcodec_send_packet(decoder_.get(), packet) < 0 && packet) return;
    // A decoder may need several packets before its first frame; until then this call fails and
    // the next packet gets its turn.
    decoded_ = avcodec_receive_frame(decoder_.get(), frame_.get()) >= 0;
  }

 private:
  Owned<AVCodecContext> decoder_;
  Owned<AVFrame> frame_;
  bool decoded_ = false;
};

}  // namespace

std::optional<MediaTime> playableLength(const std::filesystem::path& file) {
  Owned<AVFormatContext> fmt;
  try {
    fmt.reset(openSecureInput(file));
  } catch (const MediaError&) {
    return std::nullopt;
  }
  int index = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) index = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (index < 0) return std::nullopt;
  const AVStream* stream = fmt->streams[index];
  FirstFrame first(stream);
  Owned<AVPacket> packet(av_packet_alloc());
  std::int64_t begin = AV_NOPTS_VALUE, end = AV_NOPTS_VALUE;
  while (packet && av_read_frame(fmt.get(), packet.get()) >= 0) {
    if (packet->stream_index == index && packet->pts != AV_NOPTS_VALUE &&
        !(packet->flags & (AV_PKT_FLAG_CORRUPT | AV_PKT_FLAG_DISCARD))) {
      first.feed(packet.get());
      // Packets come in decoding order, so with reordered video the earliest and latest times can
      // lie anywhere.
      if (begin == AV_NOPTS_VALUE || packet->pts < begin) begin = packet->pts;
      const std::int64_t last = packet->pts + std::max<std::int64_t>(packet->duration, 0);
      if (end == AV_NOPTS_VALUE || last > end) end = last;
    }
    av_packet_unref(packet.get());
  }
  // A short file may end while the decoder is still holding its first frame back.
  first.feed(nullptr);
  // Counted from the file's time zero, or from an earlier first packet.
  const std::int64_t zero = std::min<std::int64_t>(begin, 0);
  if (!first.decoded() || begin == AV_NOPTS_VALUE || end <= zero) return std::nullopt;
  const AVRational tb = stream->time_base;
  // With a 1/48000 time base, begin -1024 and end 48000 give 49024/48000, but begin 1024 and end
  // 48000 give 48000/48000.
  return MediaTime{(end - zero) * tb.num, tb.den};
}

}  // namespace pelorin::media
