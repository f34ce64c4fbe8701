#include "VideoExporter.h"

#include <cstring>

#include "MediaDefaults.h"

namespace pelorin::recording {

namespace {
constexpr std::int32_t kNanosTimescale = 1'000'000'000;
constexpr int kMixRate = 48000;
// What a full disk or a killed program can cost of a take.
constexpr media::MediaTime kFragmentInterval{1, 1};
// A buffer this close to where the track ends follows on as it is (the
// rounding of its time to a sample).
constexpr std::int64_t kAudioSlackFrames = 24;
// The most silence one gap gets: a time further off is no gap the sound had.
constexpr std::int64_t kMaxSilenceFrames = 10 * kMixRate;

media::AudioFormat interleavedFloat(double rate, int channels) {
  return media::AudioFormat{media::SampleFormat::float32, rate, channels, true};
}
}  // namespace

VideoExporter::VideoExporter() : timeline_(std::make_unique<RecordingTimeline>()) {}

VideoExporter::~VideoExporter() {
  if (isWriting_) cancel();
}

void VideoExporter::start(const std::filesystem::path& file, int width, int height, bool includeMic) {
  if (isWriting_) throw ExporterError::alreadyWriting();
  if (std::filesystem::exists(file)) std::filesystem::remove(file);  // its error goes to the caller unchanged
  auto writer = makeAssetWriter(file, media::FileType::mpeg4);
  media::VideoSettings video;
  video.codec = media::VideoCodec::h264;
  video.width = width;
  video.height = height;
  // A live capture encodes at a constant quality under the bit rate as a
  // cap: an average forced on a still screen spends it on near-lossless
  // frames the encoder then cannot finish in time.
  video.averageBitRate = 0;
  video.dataRateLimit = videoBitrate(width, height, 60);
  video.expectedFrameRate = 60;
  video.encoderThreads = 0;
  // Each frame stored at its own time: no reordering delay for the file's
  // index to undo, so the picture keeps its place against the sound.
  video.allowFrameReordering = false;
  auto videoInput = media::AssetWriterInput::makeVideo(video);
  videoInput->expectsMediaDataInRealTime = true;
  if (writer->canAdd(*videoInput)) writer->add(videoInput);
  media::AudioSettings audio;
  audio.sampleRate = kMixRate;
  audio.channels = 2;
  audio.bitRate = 256000;
  auto audioInput = media::AssetWriterInput::makeAudio(audio);
  audioInput->expectsMediaDataInRealTime = true;
  if (writer->canAdd(*audioInput)) writer->add(audioInput);
  writer->setMovieFragmentInterval(kFragmentInterval);
  if (!writer->startWriting()) {
    const auto error = writer->error();
    writer->cancelWriting();
    throw ExporterError::setupFailed(error ? error->what() : "Unknown");
  }
  assetWriter_ = std::move(writer);
  videoInput_ = std::move(videoInput);
  audioInput_ = std::move(audioInput);
  outputURL_ = file;
  includeMic_ = includeMic;
  timeline_ = std::make_unique<RecordingTimeline>();
  sessionStarted_ = false;
  audioEnd_.reset();
  systemConverter_.reset();
  micConverter_.reset();
  micFIFO_.clear();
  droppedMicFrames_ = 0;
  appendedVideo_ = appendedAudio_ = receivedMic_ = droppedVideo_ = 0;
  isWriting_ = true;
  log_.info("VideoExporter setup: %ldx%ld mic=%d -> %s", long(width), long(height), int(includeMic),
            file.filename().c_str());
}

void VideoExporter::startSessionOnce() {
  std::lock_guard guard(stateLock_);
  if (sessionStarted_) return;
  if (assetWriter_) assetWriter_->startSession(media::MediaTime::zero());
  sessionStarted_ = true;
}

void VideoExporter::appendVideo(const capture::VideoFrame& frame) {
  if (!isWriting_ || !videoInput_) return;
  const auto placed = timeline_->place(frame.hostTimeNanos);
  if (!placed) return;
  startSessionOnce();
  // The encoder is behind: this frame is dropped, the capture goes on.
  if (!videoInput_->isReadyForMoreMediaData()) {
    ++droppedVideo_;
    return;
  }
  auto buffer = videoInput_->pixelBufferPool().makeBuffer();
  const int rows = std::min(frame.height, buffer->height());
  const std::size_t bytes = std::min<std::size_t>(frame.bytesPerRow, buffer->bytesPerRow());
  for (int y = 0; y < rows; ++y) std::memcpy(buffer->row(y), &frame.bgra[std::size_t(y) * frame.bytesPerRow], bytes);
  if (videoInput_->append(std::move(buffer), media::MediaTime{*placed, kNanosTimescale}))
    ++appendedVideo_;
  else
    ++droppedVideo_;
}

std::optional<std::vector<float>> VideoExporter::toMixFormat(const capture::AudioBuffer& buffer,
                                                             std::unique_ptr<media::AudioConverter>& converter) {
  const int frames = buffer.frameCount();
  if (frames < 1) return std::nullopt;
  if (buffer.channels == 2 && buffer.sampleRate == kMixRate) return buffer.samples;
  const media::AudioFormat from = interleavedFloat(buffer.sampleRate, buffer.channels);
  const media::AudioFormat to = interleavedFloat(kMixRate, 2);
  try {
    if (!converter || converter->inputFormat() != from) converter = std::make_unique<media::AudioConverter>(from, to);
    media::PCMBuffer in(from, std::uint32_t(frames));
    in.setFrameLength(std::uint32_t(frames));
    std::memcpy(in.plane(0), buffer.samples.data(), buffer.samples.size() * sizeof(float));
    media::PCMBuffer out(to, converter->maxOutputFrames(std::uint32_t(frames)));
    converter->convert(in, out);
    const float* data = out.floatChannel(0);
    return std::vector<float>(data, data + std::size_t(out.frameLength()) * 2);
  } catch (const std::exception&) {
    return std::nullopt;  // a buffer that cannot be converted is dropped
  }
}

void VideoExporter::appendAudio(const capture::AudioBuffer& buffer) {
  if (!isWriting_ || !audioInput_) return;
  const auto placed = timeline_->place(buffer.hostTimeNanos);
  if (!placed) return;
  startSessionOnce();
  if (!audioInput_->isReadyForMoreMediaData()) return;
  auto stereo = toMixFormat(buffer, systemConverter_);
  if (!stereo) return;
  // The track is one run of samples: each buffer goes where its time puts
  // it, after silence for sound that never came (periods the renderer
  // missed, a pause's edges), or less what was already written there.
  const std::int64_t at = (*placed * kMixRate + kNanosTimescale / 2) / kNanosTimescale;
  if (audioEnd_) {
    const std::int64_t gap = at - *audioEnd_;
    if (gap > kAudioSlackFrames) {
      appendSilence(gap);
    } else if (gap < -kAudioSlackFrames) {
      const std::size_t overlap = std::min<std::size_t>(std::size_t(-gap), stereo->size() / 2);
      stereo->erase(stereo->begin(), stereo->begin() + long(overlap) * 2);
      if (stereo->empty()) return;
    }
  }
  if (includeMic_) {
    std::vector<float> mic(stereo->size());
    dequeueMicrophone(mic);
    for (std::size_t i = 0; i < mic.size(); ++i) (*stereo)[i] += mic[i];  // a plain sum; the encoder clips
  }
  const auto frames = std::uint32_t(stereo->size() / 2);
  media::PCMBuffer pcm(interleavedFloat(kMixRate, 2), frames);
  pcm.setFrameLength(frames);
  std::memcpy(pcm.plane(0), stereo->data(), stereo->size() * sizeof(float));
  const std::int64_t start = audioEnd_.value_or(at);
  if (audioInput_->append(pcm, media::MediaTime{start, kMixRate})) {
    ++appendedAudio_;
    audioEnd_ = start + frames;
  }
}

void VideoExporter::appendSilence(std::int64_t frames) {
  frames = std::min<std::int64_t>(frames, kMaxSilenceFrames);
  constexpr std::uint32_t kChunk = 4800;
  media::PCMBuffer silence(interleavedFloat(kMixRate, 2), kChunk);
  std::fill_n(silence.floatChannel(0), kChunk * 2, 0.0f);
  while (frames > 0) {
    const auto n = std::uint32_t(std::min<std::int64_t>(frames, kChunk));
    silence.setFrameLength(n);
    if (!audioInput_->append(silence, media::MediaTime{*audioEnd_, kMixRate})) return;
    *audioEnd_ += n;
    frames -= n;
  }
}

void VideoExporter::appendMic(const capture::AudioBuffer& buffer) {
  if (!isWriting_ || !includeMic_) return;
  if (timeline_->isPaused()) return;  // the microphone of a pause is discarded
  auto stereo = toMixFormat(buffer, micConverter_);
  if (!stereo) return;
  ++receivedMic_;
  enqueueMicrophone(*stereo);
}

void VideoExporter::enqueueMicrophone(const std::vector<float>& stereo) {
  std::lock_guard guard(stateLock_);
  micFIFO_.insert(micFIFO_.end(), stereo.begin(), stereo.end());
  const std::size_t frames = micFIFO_.size() / 2;
  if (frames <= kMicFIFOFrames) return;
  const long excess = long(frames - kMicFIFOFrames);
  micFIFO_.erase(micFIFO_.begin(), micFIFO_.begin() + excess * 2);
  droppedMicFrames_ += excess;
  if (droppedMicFrames_ % long(kMicFIFOFrames) < excess)
    log_.error("Microphone FIFO overflow, dropped %ld frames total (system audio stalling)", droppedMicFrames_);
}

void VideoExporter::dequeueMicrophone(std::vector<float>& stereo) {
  std::lock_guard guard(stateLock_);
  const std::size_t n = std::min(stereo.size(), micFIFO_.size());
  std::copy(micFIFO_.begin(), micFIFO_.begin() + long(n), stereo.begin());  // the rest stays silent
  micFIFO_.erase(micFIFO_.begin(), micFIFO_.begin() + long(n));
}

long VideoExporter::droppedMicFrames() const {
  std::lock_guard guard(const_cast<std::mutex&>(stateLock_));
  return droppedMicFrames_;
}

std::size_t VideoExporter::queuedMicFrames() const {
  std::lock_guard guard(const_cast<std::mutex&>(stateLock_));
  return micFIFO_.size() / 2;
}

std::filesystem::path VideoExporter::finish() {
  if (!isWriting_ || !assetWriter_ || outputURL_.empty()) throw ExporterError::setupFailed("Not writing");
  videoInput_->markAsFinished();
  audioInput_->markAsFinished();
  assetWriter_->finishWritingAndWait();
  log_.info("Export finished: %s video=%ld audio=%ld mic=%ld", outputURL_.filename().c_str(), long(appendedVideo_),
            long(appendedAudio_), long(receivedMic_));
  if (droppedVideo_ > 0) log_.info("Video frames dropped while the encoder was behind: %ld", long(droppedVideo_));
  const auto status = assetWriter_->status();
  const auto error = assetWriter_->error();
  reset();
  if (status != media::AssetWriter::Status::completed) {
    if (error) throw *error;
    throw ExporterError::setupFailed("Unknown");
  }
  return outputURL_;
}

std::optional<std::string> VideoExporter::failure() const {
  if (!isWriting_ || !assetWriter_ || assetWriter_->status() != media::AssetWriter::Status::failed) return std::nullopt;
  const auto error = assetWriter_->error();
  return error ? std::string(error->what()) : std::string("Unknown");
}

void VideoExporter::cancel() {
  if (assetWriter_) assetWriter_->cancelWriting();
  reset();
  std::error_code ignored;
  if (!outputURL_.empty()) std::filesystem::remove(outputURL_, ignored);
}

void VideoExporter::reset() {
  isWriting_ = false;
  assetWriter_.reset();
  videoInput_.reset();
  audioInput_.reset();
  systemConverter_.reset();
  micConverter_.reset();
  std::lock_guard guard(stateLock_);
  micFIFO_.clear();
  sessionStarted_ = false;
}

}  // namespace pelorin::recording
