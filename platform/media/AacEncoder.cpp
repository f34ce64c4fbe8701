/*
 * Turns planar float samples of any length into AAC packets. Samples wait in a FIFO until a full
 * encoder frame is there; each frame is stamped with its sample position and sent, and the packets
 * that come out go straight to the caller's sink. Call encode() as often as needed, then finish()
 * once, after which the encoder takes no more input.
 */
#include "AacEncoder.h"

#include "MediaError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
}

namespace pelorin::media {

AacEncoder::AacEncoder(int sampleRate, int channels, std::int64_t bitRate, bool globalHeader) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!codec) throw MediaError("AAC encoder not available");
  ctx_ = avcodec_alloc_context3(codec);
  ctx_->sample_fmt = AV_SAMPLE_FMT_FLTP;
  ctx_->sample_rate = sampleRate;
  av_channel_layout_default(&ctx_->ch_layout, channels);
  ctx_->bit_rate = bitRate;
  ctx_->time_base = {1, sampleRate};
  if (globalHeader) ctx_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const int err = avcodec_open2(ctx_, codec, nullptr);
  if (err < 0) {
    // The destructor does not run when a constructor throws, so the context is freed here.
    avcodec_free_context(&ctx_);
    throwIfFFmpegError(err, "AAC encoder");
  }
  // Comes after the open because frame_size is set by it. The FIFO grows when a write needs more
  // room.
  fifo_ = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, channels, ctx_->frame_size * 4);
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
}

AacEncoder::~AacEncoder() {
  av_packet_free(&packet_);
  av_frame_free(&frame_);
  if (fifo_) av_audio_fifo_free(fifo_);
  avcodec_free_context(&ctx_);
}

// With 1024-sample frames, 2500 samples send two frames and leave 452 for the next call or
// finish().
void AacEncoder::encode(const float* const* planes, int frames, const PacketSink& sink) {
  if (frames <= 0) return;
  throwIfFFmpegError(av_audio_fifo_write(fifo_, reinterpret_cast<void**>(const_cast<float**>(planes)), frames),
                     "AAC encoder");
  while (av_audio_fifo_size(fifo_) >= ctx_->frame_size) sendFrame(ctx_->frame_size, sink);
}

void AacEncoder::finish(const PacketSink& sink) {
  if (const int left = av_audio_fifo_size(fifo_); left > 0) sendFrame(left, sink);
  // A null frame starts the flush, so the drain below runs to the end of the stream.
  throwIfFFmpegError(avcodec_send_frame(ctx_, nullptr), "AAC encoder");
  drain(sink);
}

void AacEncoder::sendFrame(int frames, const PacketSink& sink) {
  // The encoder may still hold the last buffer, so each frame gets a new one. The unref also
  // clears the fields, which must be set again before av_frame_get_buffer sizes the buffer from
  // them.
  av_frame_unref(frame_);
  frame_->nb_samples = frames;
  frame_->format = ctx_->sample_fmt;
  frame_->sample_rate = ctx_->sample_rate;
  av_channel_layout_copy(&frame_->ch_layout, &ctx_->ch_layout);
  throwIfFFmpegError(av_frame_get_buffer(frame_, 0), "AAC encoder");
  av_audio_fifo_read(fifo_, reinterpret_cast<void**>(frame_->data), frames);
  frame_->pts = nextPts_;
  nextPts_ += frames;
  throwIfFFmpegError(avcodec_send_frame(ctx_, frame_), "AAC encoder");
  drain(sink);
}

void AacEncoder::drain(const PacketSink& sink) {
  for (;;) {
    const int err = avcodec_receive_packet(ctx_, packet_);
    // EAGAIN means more input is needed; EOF comes only after the flush.
    if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return;
    throwIfFFmpegError(err, "AAC encoder");
    // The packet is lent for this call only; a sink that keeps it must take its own reference.
    sink(packet_);
    av_packet_unref(packet_);
  }
}

}  // namespace pelorin::media
