/*
 * Turns appended frames and PCM into encoded packets and passes them to the writer's core for
 * muxing. Video times are taken relative to the session start; audio is placed by its first buffer
 * and then counted in samples. Appending encodes on the caller's thread, except for real-time
 * video, which goes through a bounded queue to an encoding thread. An optional pump thread keeps
 * calling the client for more data. Media is accepted only between a successful start of the
 * writer and the input being finished, and flushing then drains what is left.
 */
#include "AssetWriterInput.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "AacEncoder.h"
#include "AssetWriterCore.h"
#include "AudioConverter.h"
#include "MediaError.h"
#include "VideoEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

namespace pelorin::media {

AssetWriterInput::AssetWriterInput(MediaType type) : mediaType_(type) {}

std::shared_ptr<AssetWriterInput> AssetWriterInput::makeVideo(const VideoSettings& settings) {
  std::shared_ptr<AssetWriterInput> input(new AssetWriterInput(MediaType::video));
  input->video_ = settings;
  return input;
}

std::shared_ptr<AssetWriterInput> AssetWriterInput::makeAudio(const AudioSettings& settings) {
  std::shared_ptr<AssetWriterInput> input(new AssetWriterInput(MediaType::audio));
  input->audio_ = settings;
  return input;
}

AssetWriterInput::~AssetWriterInput() {
  // The pump goes first because it may still be filling the queue. A std::thread destroyed while
  // joinable would end the program.
  stopPump();
  stopEncodingThread(false);
}

void AssetWriterInput::attach(const std::shared_ptr<AssetWriterCore>& core, AVStream* stream, bool globalHeader) {
  core_ = core;
  stream_ = stream;
  AVCodecContext* ctx = nullptr;
  if (mediaType_ == MediaType::video) {
    videoEncoder_ = std::make_unique<VideoEncoder>(video_, globalHeader);
    ctx = videoEncoder_->context();
  } else {
    aacEncoder_ = std::make_unique<AacEncoder>(audio_.sampleRate, audio_.channels, audio_.bitRate, globalHeader);
    ctx = aacEncoder_->context();
  }
  throwIfFFmpegError(avcodec_parameters_from_context(stream->codecpar, ctx), "stream parameters");
  // Only a proposal: the muxer may choose another time base when it writes the header, so mux()
  // reads stream_->time_base afresh for each packet.
  stream->time_base = ctx->time_base;
  if (mediaType_ == MediaType::video && video_.codec == VideoCodec::hevc)
    stream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
  // Wraps negative and large angles: -90 becomes 270, and 360 becomes 0, which needs no matrix.
  const int rotation = ((rotationDegrees % 360) + 360) % 360;
  if (mediaType_ == MediaType::video && rotation != 0) {
    auto* matrix = reinterpret_cast<std::int32_t*>(
        av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(std::int32_t)));
    if (!matrix) throw MediaError("display matrix", AVERROR(ENOMEM));
    // Stored so that FFmpeg reads the track back with rotation -rotation
    // (its angles count counter-clockwise).
    av_display_rotation_set(matrix, rotation);
  }
  // Last, because the thread uses the encoder and stream_ set up above. The flag is read here, so
  // it has to be set before writing starts.
  if (mediaType_ == MediaType::video && expectsMediaDataInRealTime) startEncodingThread();
}

void AssetWriterInput::startEncodingThread() {
  queue_ = std::make_unique<BoundedQueue<QueuedFrame>>(kRealTimeQueueDepth);
  // What is out at most: a frame being filled, the queued ones, one encoding.
  pixelBufferPool().reserve(kRealTimeQueueDepth + 2);
  encodingThread_ = std::thread([this] {
    while (auto frame = queue_->pop()) encodeFrame(*frame->buffer, frame->time);
  });
}

// With encodeQueued the thread encodes what waits before it ends; without,
// the waiting frames are dropped.
void AssetWriterInput::stopEncodingThread(bool encodeQueued) {
  if (!queue_) return;
  if (!encodeQueued) queue_->clear();
  queue_->close();
  if (encodingThread_.joinable()) encodingThread_.join();
}

bool AssetWriterInput::isReadyForMoreMediaData() const {
  if (finished_) return false;
  if (queue_ && queue_->full()) return false;
  const auto core = core_.lock();
  return core && core->isWriting();
}

PixelBufferPool& AssetWriterInput::pixelBufferPool() {
  // Not the encoding lock: a live source takes buffers while a frame encodes.
  std::lock_guard lock(poolMutex_);
  if (!pool_) pool_ = std::make_unique<PixelBufferPool>(std::max(video_.width, 1), std::max(video_.height, 1));
  return *pool_;
}

bool AssetWriterInput::fail(const std::exception& error) {
  if (const auto core = core_.lock()) {
    const auto* media = dynamic_cast<const MediaError*>(&error);
    core->fail(error.what(), media ? media->code() : 0);
  }
  return false;
}

// Encoder ticks to stream ticks: pts 1024 at 1/48000 becomes 512 in a stream of 1/24000.
void AssetWriterInput::mux(AVPacket* packet, int encoderTimeBaseDen) {
  av_packet_rescale_ts(packet, AVRational{1, encoderTimeBaseDen}, stream_->time_base);
  packet->stream_index = stream_->index;
  if (const auto core = core_.lock()) core->writePacket(packet);
}

bool AssetWriterInput::append(const PixelBuffer& frame, MediaTime presentationTime) {
  if (finished_) return false;
  if (!queue_) return encodeFrame(frame, presentationTime);
  // Asked before copying, so that a frame the full queue would refuse costs no copy.
  if (!isReadyForMoreMediaData()) return false;
  PixelBufferRef copy = pixelBufferPool().makeBuffer();
  const int rows = std::min(frame.height(), copy->height());
  const std::size_t bytes = std::min(frame.bytesPerRow(), copy->bytesPerRow());
  for (int y = 0; y < rows; ++y) std::memcpy(copy->row(y), frame.row(y), bytes);
  return append(std::move(copy), presentationTime);
}

bool AssetWriterInput::append(PixelBufferRef frame, MediaTime presentationTime) {
  if (!frame || finished_) return false;
  if (!queue_) return encodeFrame(*frame, presentationTime);
  if (mediaType_ != MediaType::video) return false;
  const auto core = core_.lock();
  if (!core || !core->isWriting()) return false;
  // Queued without a copy, so the caller must leave the pixels alone from now on. True means
  // queued only; the time is checked later, in encodeFrame().
  return queue_->tryPush({std::move(frame), presentationTime});
}

bool AssetWriterInput::encodeFrame(const PixelBuffer& frame, MediaTime presentationTime) {
  if (mediaType_ != MediaType::video) return false;
  const auto core = core_.lock();
  if (!core || !core->isWriting()) return false;
  const std::optional<MediaTime> start = core->sessionStart();
  if (!start) return false;
  const MediaTime relative = presentationTime - *start;
  if (!relative.isValid() || relative < MediaTime::zero()) return false;
  const std::int64_t pts = relative.convertScale(VideoEncoder::kTimeBase).value;
  std::lock_guard lock(encodeMutex_);
  // Timestamps must rise strictly, so a duplicate is refused, and so is a frame whose time rounds
  // to the same tick as the last one. lastVideoPts_ moves on only after a successful encode.
  if (lastVideoPts_ && pts <= *lastVideoPts_) return false;
  try {
    videoEncoder_->encode(frame, pts, [this](AVPacket* p) { mux(p, VideoEncoder::kTimeBase); });
  } catch (const std::exception& e) {
    return fail(e);
  }
  lastVideoPts_ = pts;
  return true;
}

bool AssetWriterInput::append(const PCMBuffer& buffer, MediaTime presentationTime) {
  if (mediaType_ != MediaType::audio || finished_) return false;
  const auto core = core_.lock();
  if (!core || !core->isWriting()) return false;
  const std::optional<MediaTime> start = core->sessionStart();
  if (!start || !presentationTime.isValid()) return false;
  // Held while mux() takes the core's lock, so code holding the core's lock must not wait for this
  // one.
  std::lock_guard lock(encodeMutex_);
  try {
    const AudioFormat target{SampleFormat::float32, static_cast<double>(audio_.sampleRate), audio_.channels, false};
    if (!converter_ || converter_->inputFormat() != buffer.format())
      converter_ = std::make_unique<AudioConverter>(buffer.format(), target);
    if (!audioStartSample_) {
      // Only the first buffer's time places the audio; later buffers follow on sample by sample. A
      // buffer starting 0.01 s before the session gives first = -480 at 48000 Hz: 480 samples are
      // skipped and the track starts at 0.
      std::int64_t first = (presentationTime - *start).convertScale(audio_.sampleRate).value;
      if (first < 0) audioSamplesToSkip_ = -first;
      audioStartSample_ = std::max<std::int64_t>(first, 0);
    }
    const std::uint32_t capacity = converter_->maxOutputFrames(buffer.frameLength());
    if (!converted_ || converted_->frameCapacity() < capacity) converted_ = std::make_unique<PCMBuffer>(target, capacity);
    converted_->setFrameLength(0);
    converter_->convert(buffer, *converted_);
    // A buffer shorter than the skip is dropped whole, and the rest of the skip is carried to the
    // next one.
    const std::int64_t skip = std::min<std::int64_t>(audioSamplesToSkip_, converted_->frameLength());
    audioSamplesToSkip_ -= skip;
    std::vector<const float*> planes(audio_.channels);
    for (int c = 0; c < audio_.channels; ++c) planes[c] = converted_->floatChannel(c) + skip;
    const std::int64_t offset = *audioStartSample_;
    aacEncoder_->encode(planes.data(), static_cast<int>(converted_->frameLength() - skip), [&](AVPacket* p) {
      // Shifts the packets by the gap before the first buffer: 0.5 s at 48000 Hz adds 24000.
      p->pts += offset;
      p->dts += offset;
      mux(p, audio_.sampleRate);
    });
  } catch (const std::exception& e) {
    return fail(e);
  }
  return true;
}

void AssetWriterInput::flush() {
  // Before taking the lock: the thread being joined needs encodeMutex_ to encode the frames still
  // queued.
  stopEncodingThread(true);
  std::lock_guard lock(encodeMutex_);
  try {
    if (videoEncoder_) {
      std::optional<std::int64_t> endPts;
      if (const auto core = core_.lock()) {
        const auto start = core->sessionStart();
        const auto end = core->sessionEnd();
        if (start && end && end->isValid()) endPts = (*end - *start).convertScale(VideoEncoder::kTimeBase).value;
      }
      videoEncoder_->finish([this](AVPacket* p) { mux(p, VideoEncoder::kTimeBase); }, endPts);
    }
    if (aacEncoder_) {
      const std::int64_t offset = audioStartSample_.value_or(0);
      const auto sink = [&](AVPacket* p) {
        p->pts += offset;
        p->dts += offset;
        mux(p, audio_.sampleRate);
      };
      if (converter_ && converted_) {
        // The converter may still hold samples; they go to the encoder before it is finished, or
        // the end of the audio would be cut.
        converted_->setFrameLength(0);
        converter_->flush(*converted_);
        std::vector<const float*> planes(audio_.channels);
        for (int c = 0; c < audio_.channels; ++c) planes[c] = converted_->floatChannel(c);
        aacEncoder_->encode(planes.data(), static_cast<int>(converted_->frameLength()), sink);
      }
      aacEncoder_->finish(sink);
    }
  } catch (const std::exception& e) {
    fail(e);
  }
}

// Call it after writing has started: before that the loop ends at once, and as pump_ stays
// joinable a later call does nothing. block runs again and again even when the queue is full, so
// it has to ask isReadyForMoreMediaData() itself.
void AssetWriterInput::requestMediaDataWhenReady(std::function<void()> block) {
  if (pump_.joinable() || finished_) return;
  pump_ = std::thread([this, block = std::move(block)] {
    while (!finished_) {
      const auto core = core_.lock();
      if (!core || !core->isWriting()) break;
      block();
      std::this_thread::yield();
    }
  });
}

// Refuses further appends, but frames already queued can still be encoded; the encoder is drained
// in flush().
void AssetWriterInput::markAsFinished() { finished_ = true; }

void AssetWriterInput::stopPump() {
  finished_ = true;
  if (!pump_.joinable()) return;
  // block itself may cancel the writer, which leads here on the pump thread, and a thread cannot
  // join itself.
  if (pump_.get_id() == std::this_thread::get_id())
    pump_.detach();
  else
    pump_.join();
}

}  // namespace pelorin::media
