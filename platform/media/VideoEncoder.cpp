/*
 * Converts BGRA buffers to limited-range BT.709 YUV, encodes them and delivers packets with their
 * durations filled in. encode() sends a frame and records the previous frame's duration; then
 * drain() queues finished packets and release() passes on those whose duration is known. finish()
 * flushes the encoder and settles the last duration, so it has to come after the last encode().
 * The sink only borrows each packet, which is freed when it returns.
 */
#include "VideoEncoder.h"

#include <algorithm>
#include <string>

#include "MediaError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace pelorin::media {

VideoEncoder::VideoEncoder(const VideoSettings& s, bool globalHeader) {
  if (s.width < 2 || s.height < 2)
    throw MediaError("Video size " + std::to_string(s.width) + "x" + std::to_string(s.height) +
                     " not supported: width and height must be at least 2");
  // 4:2:0 needs even sides; an odd side is kept exact with full-resolution
  // chroma instead of being cropped or padded.
  const bool fullChroma = s.width % 2 || s.height % 2;
  const bool hevc = s.codec == VideoCodec::hevc;
  const AVCodec* codec = avcodec_find_encoder_by_name(hevc ? "libx265" : "libx264");
  if (!codec) throw MediaError(std::string(hevc ? "libx265" : "libx264") + " encoder not available");
  ctx_ = avcodec_alloc_context3(codec);
  ctx_->width = s.width;
  ctx_->height = s.height;
  ctx_->pix_fmt = fullChroma ? AV_PIX_FMT_YUV444P : AV_PIX_FMT_YUV420P;
  ctx_->time_base = {1, kTimeBase};
  const int fps = s.expectedFrameRate > 0 ? s.expectedFrameRate : 30;
  ctx_->framerate = {fps, 1};
  ctx_->bit_rate = s.averageBitRate;
  // Without a given interval, key frames are at most two seconds apart: 60 frames at 30 fps.
  ctx_->gop_size = s.maxKeyFrameInterval > 0 ? s.maxKeyFrameInterval : 2 * fps;
  // These tags must match the conversion set up in encode(), or players would show wrong colours.
  ctx_->color_range = AVCOL_RANGE_MPEG;
  ctx_->colorspace = AVCOL_SPC_BT709;
  ctx_->color_primaries = AVCOL_PRI_BT709;
  ctx_->color_trc = AVCOL_TRC_BT709;
  // Puts the parameter sets into the context's extradata instead of the stream, as containers such
  // as MP4 expect.
  if (globalHeader) ctx_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  if (hevc) {
    av_dict_set(&options, "preset", "ultrafast", 0);
    av_dict_set(&options, "x265-params", "log-level=error", 0);
  } else {
    av_dict_set(&options, "preset", "veryfast", 0);
    // The High profile has no 4:4:4 chroma, so odd sizes need High 4:4:4.
    av_dict_set(&options, "profile", fullChroma ? "high444" : "high", 0);
  }
  const int err = avcodec_open2(ctx_, codec, &options);
  av_dict_free(&options);
  if (err < 0) {
    avcodec_free_context(&ctx_);
    throwIfFFmpegError(err, hevc ? "HEVC encoder" : "H.264 encoder");
  }
  frame_ = av_frame_alloc();
  frame_->format = ctx_->pix_fmt;
  frame_->width = ctx_->width;
  frame_->height = ctx_->height;
  frame_->color_range = ctx_->color_range;
  frame_->colorspace = ctx_->colorspace;
  throwIfFFmpegError(av_frame_get_buffer(frame_, 0), "video frame");
  packet_ = av_packet_alloc();
}

VideoEncoder::~VideoEncoder() {
  for (AVPacket* packet : held_) av_packet_free(&packet);
  sws_freeContext(sws_);
  av_packet_free(&packet_);
  av_frame_free(&frame_);
  avcodec_free_context(&ctx_);
}

void VideoEncoder::encode(const PixelBuffer& buffer, std::int64_t pts, const PacketSink& sink) {
  sws_ = sws_getCachedContext(sws_, buffer.width(), buffer.height(), AV_PIX_FMT_BGRA, ctx_->width, ctx_->height,
                              ctx_->pix_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!sws_) throw MediaError("Pixel format conversion not available");
  const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
  // Source range 1 is full-range RGB, destination range 0 limited-range YUV; 1 << 16 is 1.0 in
  // 16.16 fixed point, leaving contrast and saturation unchanged.
  sws_setColorspaceDetails(sws_, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
  // The encoder may still hold a reference to the previous picture; the frame then gets a buffer
  // of its own instead of overwriting that one.
  throwIfFFmpegError(av_frame_make_writable(frame_), "video frame");
  const std::uint8_t* src[1] = {buffer.baseAddress()};
  const int srcStride[1] = {static_cast<int>(buffer.bytesPerRow())};
  sws_scale(sws_, src, srcStride, 0, buffer.height(), frame_->data, frame_->linesize);
  frame_->pts = pts;
  throwIfFFmpegError(avcodec_send_frame(ctx_, frame_), "video encoder");
  if (lastPts_) {
    // A frame's duration is known only when its successor arrives: pts 0 followed by 3000 gives
    // the first frame 3000 ticks, 1/30 s.
    lastDuration_ = pts - *lastPts_;
    durations_[*lastPts_] = lastDuration_;
  }
  lastPts_ = pts;
  ++framesSent_;
  drain();
  release(sink);
}

void VideoEncoder::finish(const PacketSink& sink, std::optional<std::int64_t> endPts) {
  // A null frame starts the flush; the encoder accepts no frames after it.
  throwIfFFmpegError(avcodec_send_frame(ctx_, nullptr), "video encoder");
  std::int64_t duration = lastDuration_;
  if (lastPts_ && endPts && *endPts > *lastPts_) duration = *endPts - *lastPts_;
  // A lone frame without a usable end comes here: at 30 fps it gets 90000 * 1 / 30 = 3000 ticks.
  if (duration <= 0) duration = kTimeBase * ctx_->framerate.den / std::max(1, ctx_->framerate.num);
  if (lastPts_) durations_[*lastPts_] = duration;
  drain();
  // Whatever is still held (a time the encoder made up) takes the last duration.
  for (AVPacket* packet : held_) durations_.try_emplace(packet->pts, duration);
  // libx265 leaves the decode times of a movie no longer than its B-frame
  // delay (two frames) unset, and the muxer refuses what it holds. Such short
  // movies have no B-frames: each frame decodes in its own order.
  if (ctx_->codec_id == AV_CODEC_ID_HEVC && framesSent_ <= 2) {
    for (AVPacket* packet : held_) packet->dts = packet->pts;
  }
  release(sink);
}

void VideoEncoder::drain() {
  for (;;) {
    const int err = avcodec_receive_packet(ctx_, packet_);
    // EAGAIN means the encoder wants more input, EOF that the flush is complete; neither is a
    // failure.
    if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return;
    throwIfFFmpegError(err, "video encoder");
    AVPacket* kept = av_packet_alloc();
    if (!kept) throw MediaError("video packet", AVERROR(ENOMEM));
    av_packet_move_ref(kept, packet_);
    held_.push_back(kept);
  }
}

void VideoEncoder::release(const PacketSink& sink) {
  while (!held_.empty()) {
    AVPacket* packet = held_.front();
    const auto duration = durations_.find(packet->pts);
    // Stops at the first packet without a duration, even if later ones have theirs, so that
    // packets leave in the encoder's decode order.
    if (duration == durations_.end()) return;
    packet->duration = duration->second;
    durations_.erase(duration);
    // Taken off the queue before the sink runs, so that if the sink throws, the destructor does
    // not free the packet again.
    held_.pop_front();
    try {
      sink(packet);
    } catch (...) {
      av_packet_free(&packet);
      throw;
    }
    av_packet_free(&packet);
  }
}

}  // namespace pelorin::media
