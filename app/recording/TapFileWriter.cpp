/*
 * Moves blocks from the tap to the file on a worker thread until finish() stops and joins it. The
 * thread that calls finish() then drains the rest itself, so the tap has only one reader at a
 * time. mutex_ guards stopping_ and error_, which both threads use.
 */
#include "TapFileWriter.h"

#include <chrono>

namespace pelorin::recording {

namespace {
constexpr std::uint32_t kBlockFrames = 4096;
constexpr auto kDrainInterval = std::chrono::milliseconds(20);
// How often the file on disk is brought up to date: a take cut short by a
// crash loses no more than this.
constexpr auto kFlushInterval = std::chrono::milliseconds(500);
}  // namespace

TapFileWriter::TapFileWriter(RecordingTap& tap, std::unique_ptr<media::AudioFile> file)
    : tap_(tap),
      file_(std::move(file)),
      block_({media::SampleFormat::float32, file_->processingFormat().sampleRate, RecordingTap::kChannels, true},
             kBlockFrames) {
  // Started last, when every member that run() uses has been built.
  thread_ = std::thread([this] { run(); });
}

TapFileWriter::~TapFileWriter() { finish(); }

// Tells whether frames were taken, not whether they were written; a failed write shows in error_.
bool TapFileWriter::drainOnce() {
  const std::size_t n = tap_.pop(block_.floatChannel(0), kBlockFrames);
  if (n == 0) return false;
  block_.setFrameLength(static_cast<std::uint32_t>(n));
  try {
    file_->write(block_);
  } catch (const std::exception& e) {
    std::lock_guard lock(mutex_);
    if (!error_) error_ = e.what();
  }
  return true;
}

void TapFileWriter::flushIfDue() {
  const auto now = std::chrono::steady_clock::now();
  if (now - lastFlush_ < kFlushInterval || file_->length() == flushedFrames_) return;
  lastFlush_ = now;
  try {
    file_->flush();
    // Noted only after a flush that succeeded. While the length stays the same, no flush is made.
    flushedFrames_ = file_->length();
  } catch (const std::exception& e) {
    std::lock_guard lock(mutex_);
    if (!error_) error_ = e.what();
  }
}

void TapFileWriter::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_ && !error_) {
    // Released during file work, so error() does not wait for the disk; drainOnce() and
    // flushIfDue() also take this mutex themselves to report a failure.
    lock.unlock();
    while (drainOnce()) {
    }
    flushIfDue();
    lock.lock();
    wake_.wait_for(lock, kDrainInterval, [this] { return stopping_; });
  }
}

std::optional<std::string> TapFileWriter::finish() {
  {
    std::lock_guard lock(mutex_);
    // A second call, such as the destructor's after an explicit finish(), finds the thread joined
    // and just returns the stored error.
    if (!thread_.joinable()) return error_;
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
  // After an error the remaining frames are not written; clear() below discards them.
  if (!error())
    while (drainOnce()) {
    }
  try {
    file_->close();
  } catch (const std::exception& e) {
    std::lock_guard lock(mutex_);
    if (!error_) error_ = e.what();
  }
  tap_.clear();
  return error();
}

std::optional<std::string> TapFileWriter::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

std::int64_t TapFileWriter::framesWritten() const { return file_->length(); }

}  // namespace pelorin::recording
