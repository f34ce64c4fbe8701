#include "VideoEncoder.h"

#include <algorithm>
#include <climits>
#include <string>
#include <thread>

#include "MediaError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace pelorin::media {

namespace {
constexpr int kMaxConversionThreads = 4;
}  // namespace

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
  ctx_->bit_rate = s.averageBitRate > 0 ? s.averageBitRate : 0;
  if (s.dataRateLimit > 0) {
    ctx_->rc_max_rate = s.dataRateLimit;
    ctx_->rc_buffer_size = static_cast<int>(std::min<std::int64_t>(s.dataRateLimit, INT_MAX));
  }
  ctx_->thread_count = s.encoderThreads > 0 ? s.encoderThreads : 0;
  if (!s.allowFrameReordering) ctx_->max_b_frames = 0;
  ctx_->gop_size = s.maxKeyFrameInterval > 0 ? s.maxKeyFrameInterval : 2 * fps;
  ctx_->color_range = AVCOL_RANGE_MPEG;
  ctx_->colorspace = AVCOL_SPC_BT709;
  ctx_->color_primaries = AVCOL_PRI_BT709;
  ctx_->color_trc = AVCOL_TRC_BT709;
  if (globalHeader) ctx_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  if (hevc) {
    av_dict_set(&options, "preset", "ultrafast", 0);
    std::string params = "log-level=error";
    if (s.encoderThreads > 0) params += ":frame-threads=" + std::to_string(s.encoderThreads);
    av_dict_set(&options, "x265-params", params.c_str(), 0);
  } else {
    if (s.encoderThreads > 0) av_dict_set(&options, "threads", std::to_string(s.encoderThreads).c_str(), 0);
    av_dict_set(&options, "preset", "veryfast", 0);
    av_dict_set(&options, "profile", fullChroma ? "high444" : "high", 0);
  }
  const int err = avcodec_open2(ctx_, codec, &options);
  av_dict_free(&options);
  if (err < 0) {
    avcodec_free_context(&ctx_);
    throwIfFFmpegError(err, hevc ? "HEVC encoder" : "H.264 encoder");
  }
  if (s.encoderThreads != 1)
    conversionThreads_ = std::clamp(int(std::thread::hardware_concurrency()) / 2, 1, kMaxConversionThreads);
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
  sws_freeContext(threadedSws_);
  av_frame_free(&source_);
  av_packet_free(&packet_);
  av_frame_free(&frame_);
  avcodec_free_context(&ctx_);
}

void VideoEncoder::encode(const PixelBuffer& buffer, std::int64_t pts, const PacketSink& sink) {
  throwIfFFmpegError(av_frame_make_writable(frame_), "video frame");
  if (conversionThreads_ > 1)
    convertOnThreads(buffer);
  else
    convert(buffer);
  frame_->pts = pts;
  throwIfFFmpegError(avcodec_send_frame(ctx_, frame_), "video encoder");
  if (lastPts_) {
    lastDuration_ = pts - *lastPts_;
    durations_[*lastPts_] = lastDuration_;
  }
  lastPts_ = pts;
  ++framesSent_;
  drain();
  release(sink);
}

void VideoEncoder::convert(const PixelBuffer& buffer) {
  sws_ = sws_getCachedContext(sws_, buffer.width(), buffer.height(), AV_PIX_FMT_BGRA, ctx_->width, ctx_->height,
                              ctx_->pix_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!sws_) throw MediaError("Pixel format conversion not available");
  const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
  sws_setColorspaceDetails(sws_, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
  const std::uint8_t* src[1] = {buffer.baseAddress()};
  const int srcStride[1] = {static_cast<int>(buffer.bytesPerRow())};
  sws_scale(sws_, src, srcStride, 0, buffer.height(), frame_->data, frame_->linesize);
}

// The same conversion in horizontal slices on the scaler's own threads.
void VideoEncoder::convertOnThreads(const PixelBuffer& buffer) {
  if (!threadedSws_ || threadedWidth_ != buffer.width() || threadedHeight_ != buffer.height()) {
    sws_freeContext(threadedSws_);
    threadedSws_ = sws_alloc_context();
    if (!threadedSws_) throw MediaError("Pixel format conversion not available");
    av_opt_set_int(threadedSws_, "srcw", buffer.width(), 0);
    av_opt_set_int(threadedSws_, "srch", buffer.height(), 0);
    av_opt_set_int(threadedSws_, "src_format", AV_PIX_FMT_BGRA, 0);
    av_opt_set_int(threadedSws_, "dstw", ctx_->width, 0);
    av_opt_set_int(threadedSws_, "dsth", ctx_->height, 0);
    av_opt_set_int(threadedSws_, "dst_format", ctx_->pix_fmt, 0);
    av_opt_set_int(threadedSws_, "sws_flags", SWS_BILINEAR, 0);
    av_opt_set_int(threadedSws_, "threads", conversionThreads_, 0);
    if (sws_init_context(threadedSws_, nullptr, nullptr) < 0) {
      sws_freeContext(threadedSws_);
      threadedSws_ = nullptr;
      throw MediaError("Pixel format conversion not available");
    }
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(threadedSws_, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
    threadedWidth_ = buffer.width();
    threadedHeight_ = buffer.height();
  }
  if (!source_) source_ = av_frame_alloc();
  source_->format = AV_PIX_FMT_BGRA;
  source_->width = buffer.width();
  source_->height = buffer.height();
  source_->data[0] = const_cast<std::uint8_t*>(buffer.baseAddress());
  source_->linesize[0] = static_cast<int>(buffer.bytesPerRow());
  // The scaler keeps a reference to its input: one that frees nothing.
  source_->buf[0] = av_buffer_create(source_->data[0], buffer.bytesPerRow() * std::size_t(buffer.height()),
                                     [](void*, std::uint8_t*) {}, nullptr, AV_BUFFER_FLAG_READONLY);
  if (!source_->buf[0]) throw MediaError("video frame", AVERROR(ENOMEM));
  const int err = sws_scale_frame(threadedSws_, frame_, source_);
  av_frame_unref(source_);
  throwIfFFmpegError(err, "Pixel format conversion");
}

void VideoEncoder::finish(const PacketSink& sink, std::optional<std::int64_t> endPts) {
  throwIfFFmpegError(avcodec_send_frame(ctx_, nullptr), "video encoder");
  std::int64_t duration = lastDuration_;
  if (lastPts_ && endPts && *endPts > *lastPts_) duration = *endPts - *lastPts_;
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
    if (duration == durations_.end()) return;
    packet->duration = duration->second;
    durations_.erase(duration);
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
