/*
 * Owns the MP4 muxer and the life of the output file, with AssetWriter as a thin front over the
 * shared core. Starting attaches the inputs to streams and writes the header; encoded packets then
 * arrive from whichever thread encodes and pass through one lock to the muxer. Finishing stops the
 * pumps, flushes the encoders, writes the trailer and closes the file on a separate thread, while
 * cancelling deletes it. The first failure ends writing and is the error that is kept.
 */
#include "AssetWriter.h"

#include <algorithm>
#include <system_error>

#include "AssetWriterCore.h"
#include "FragmentTrim.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace pelorin::media {

// --- core ---------------------------------------------------------------------

AssetWriterCore::AssetWriterCore(std::filesystem::path p) : path(std::move(p)) {
  throwIfFFmpegError(avformat_alloc_output_context2(&fmt_, nullptr, "mp4", path.c_str()),
                     "Cannot create movie file '" + path.string() + "'");
  const int err = avio_open(&fmt_->pb, path.c_str(), AVIO_FLAG_WRITE);
  if (err < 0) {
    // The destructor does not run after a constructor throws, so the context is freed by hand.
    avformat_free_context(fmt_);
    fmt_ = nullptr;
    throwIfFFmpegError(err, "Cannot create movie file '" + path.string() + "'");
  }
}

AssetWriterCore::~AssetWriterCore() {
  waitForFinish();
  closeFile();
}

// The completion runs on the finisher thread and may drop the last reference to the writer, which
// leads here on that same thread. A thread cannot join itself, so it is detached.
void AssetWriterCore::waitForFinish() {
  if (!finisher_.joinable()) return;
  if (finisher_.get_id() == std::this_thread::get_id())
    finisher_.detach();
  else
    finisher_.join();
}

void AssetWriterCore::closeFile() {
  if (!fmt_) return;
  if (fmt_->pb) avio_closep(&fmt_->pb);
  avformat_free_context(fmt_);
  fmt_ = nullptr;
}

void AssetWriterCore::add(const std::shared_ptr<AssetWriterInput>& input) {
  std::lock_guard lock(mutex_);
  if (status_ != Status::unknown) throw MediaError("Cannot add an input after writing started");
  // stream_ stays set after the writer is gone, so an input that was once attached is refused for
  // good.
  if (!input->core_.expired() || input->stream_) throw MediaError("The input already belongs to a writer");
  inputs.push_back(input);
}

bool AssetWriterCore::start(const std::shared_ptr<AssetWriterCore>& self) {
  std::lock_guard lock(mutex_);
  if (status_ != Status::unknown) return false;
  try {
    if (inputs.empty()) throw MediaError("Cannot start writing without inputs");
    const bool globalHeader = (fmt_->oformat->flags & AVFMT_GLOBALHEADER) != 0;
    // The encoders have to be open before the header is written, as it carries their stream
    // parameters.
    for (const auto& input : inputs) {
      AVStream* stream = avformat_new_stream(fmt_, nullptr);
      if (!stream) throw MediaError("Cannot add a stream", AVERROR(ENOMEM));
      input->attach(self, stream, globalHeader);
    }
    AVDictionary* options = nullptr;
    if (movieFragmentInterval && movieFragmentInterval->isValid()) {
      // Each fragment is complete on disk once written (its index, then its
      // media), so a file cut off at any point plays up to its last fragment.
      av_dict_set(&options, "movflags", "+empty_moov+delay_moov+default_base_moof+frag_keyframe", 0);
      // In microseconds: 0.5 s becomes 500000. An interval that rounds to 0 is raised to 1.
      const MediaTime interval = movieFragmentInterval->convertScale(1'000'000);
      av_dict_set_int(&options, "frag_duration", std::max<std::int64_t>(interval.value, 1), 0);
      av_dict_set(&options, "flush_packets", "1", 0);  // each fragment to the file when it is cut
    }
    const int err = avformat_write_header(fmt_, &options);
    // Freed before the check, which may throw.
    av_dict_free(&options);
    throwIfFFmpegError(err, "Cannot write movie header");
  } catch (const MediaError& e) {
    setStatus(Status::failed);
    error_ = e;
    return false;
  }
  setStatus(Status::writing);
  return true;
}

// Callers hold mutex_. publishedStatus_ is the copy that isWriting() reads without the lock.
void AssetWriterCore::setStatus(Status status) {
  status_ = status;
  publishedStatus_ = status;
}

// The first call wins, because timestamps already handed to the encoders count from it; with
// endSession() the last call wins.
void AssetWriterCore::startSession(MediaTime t) {
  std::lock_guard lock(mutex_);
  if (!sessionStart_) sessionStart_ = t;
}

void AssetWriterCore::endSession(MediaTime t) {
  std::lock_guard lock(mutex_);
  sessionEnd_ = t;
}

std::optional<MediaTime> AssetWriterCore::sessionEnd() const {
  std::lock_guard lock(mutex_);
  return sessionEnd_;
}

bool AssetWriterCore::isWriting() const { return publishedStatus_ == Status::writing; }

std::optional<MediaTime> AssetWriterCore::sessionStart() const {
  std::lock_guard lock(mutex_);
  return sessionStart_;
}

// Once the status has left writing, packets are dropped without an error, so encoders can still be
// drained after a failure or a cancel.
void AssetWriterCore::writePacket(AVPacket* packet) {
  std::lock_guard lock(mutex_);
  if (status_ != Status::writing) return;
  if (const int err = av_interleaved_write_frame(fmt_, packet); err < 0) {
    setStatus(Status::failed);
    error_ = MediaError("Cannot write movie data: " + ffmpegErrorText(err), err);
  }
}

void AssetWriterCore::fail(const std::string& message, int code) {
  std::lock_guard lock(mutex_);
  if (status_ != Status::writing) return;
  setStatus(Status::failed);
  error_ = MediaError(message, code);
}

void AssetWriterCore::completeFile() {
  // All pumps stop before the first flush, so none appends to an encoder already drained. mutex_
  // is not held yet: flushing ends in writePacket(), which takes it, and would deadlock.
  for (const auto& input : inputs) input->stopPump();
  for (const auto& input : inputs) input->flush();
  std::lock_guard lock(mutex_);
  if (status_ == Status::writing) {
    int err = av_write_trailer(fmt_);
    // Closing pushes out buffered data and can fail on a full disk, so the movie counts as
    // completed only after it.
    if (err >= 0) err = avio_closep(&fmt_->pb);
    if (err < 0) {
      setStatus(Status::failed);
      error_ = MediaError("Cannot finish movie file: " + ffmpegErrorText(err), err);
    } else {
      setStatus(Status::completed);
    }
  }
  if (status_ == Status::completed) return closeFile();
  if (status_ != Status::failed) return;
  closeFile();
  // Writing broke off (a full disk): what was written as whole fragments
  // plays; a fragment cut in two would spoil the file or overstate it.
  if (movieFragmentInterval && movieFragmentInterval->isValid()) trimToWholeFragments(path);
}

void AssetWriterCore::finish(std::function<void()> completion) {
  // A second call is ignored, its completion included.
  if (finisher_.joinable()) return;
  finisher_ = std::thread([this, completion = std::move(completion)] {
    completeFile();
    if (completion) completion();
  });
}

// The status changes first, so pumps see isWriting() turn false and late packets are dropped. The
// lock is then released, since the threads joined below may need it to end. Only when the finisher
// is through as well can the file be closed and removed.
void AssetWriterCore::cancel() {
  {
    std::lock_guard lock(mutex_);
    if (status_ == Status::completed || status_ == Status::cancelled) return;
    setStatus(Status::cancelled);
  }
  for (const auto& input : inputs) {
    input->stopPump();
    input->stopEncodingThread(false);
  }
  waitForFinish();
  std::lock_guard lock(mutex_);
  closeFile();
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

AssetWriter::Status AssetWriterCore::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

std::optional<MediaError> AssetWriterCore::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

// --- writer -------------------------------------------------------------------

AssetWriter::AssetWriter(const std::filesystem::path& path, FileType)
    : core_(std::make_shared<AssetWriterCore>(path)) {}

AssetWriter::~AssetWriter() {
  core_->waitForFinish();
  const Status s = core_->status();
  // A failed writer keeps its file, as does a completed one.
  if (s == Status::unknown || s == Status::writing) core_->cancel();
  // The inputs' pumps and encoding threads hold no reference to the core;
  // stop them before it goes.
  for (const auto& input : core_->inputs) {
    input->stopPump();
    input->stopEncodingThread(false);
  }
}

const std::filesystem::path& AssetWriter::outputPath() const { return core_->path; }

bool AssetWriter::canAdd(const AssetWriterInput& input) const {
  return core_->status() == Status::unknown && input.core_.expired() && !input.stream_;
}

void AssetWriter::add(const std::shared_ptr<AssetWriterInput>& input) { core_->add(input); }
bool AssetWriter::startWriting() { return core_->start(core_); }
void AssetWriter::startSession(MediaTime sourceTime) { core_->startSession(sourceTime); }
void AssetWriter::endSession(MediaTime sourceTime) { core_->endSession(sourceTime); }
void AssetWriter::finishWriting(std::function<void()> completion) { core_->finish(std::move(completion)); }

void AssetWriter::finishWritingAndWait() {
  // If finishing is already under way, this waits for that run.
  core_->finish(nullptr);
  core_->waitForFinish();
}

void AssetWriter::cancelWriting() { core_->cancel(); }

void AssetWriter::setMovieFragmentInterval(MediaTime interval) {
  if (core_->status() != Status::unknown) throw MediaError("Cannot change the fragment interval after writing started");
  core_->movieFragmentInterval = interval;
}
AssetWriter::Status AssetWriter::status() const { return core_->status(); }
std::optional<MediaError> AssetWriter::error() const { return core_->error(); }

}  // namespace pelorin::media
