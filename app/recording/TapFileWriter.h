#pragma once
// Drains a recording tap into an audio file on a thread of its own, so the
// render thread never waits on the disk. finish() disarms nothing: the owner
// disarms the tap first, then finish() writes what is left and closes the
// file. A write error stops the draining; error() reports it. Twice a second
// the file on disk is brought up to date (AudioFile::flush), so a take whose
// program dies plays up to its last half second.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "AudioFile.h"
#include "RecordingTap.h"

namespace pelorin::recording {

class TapFileWriter {
 public:
  // Starts draining `tap` into `file` (48 kHz stereo float processing format).
  TapFileWriter(RecordingTap& tap, std::unique_ptr<media::AudioFile> file);
  ~TapFileWriter();
  TapFileWriter(const TapFileWriter&) = delete;
  TapFileWriter& operator=(const TapFileWriter&) = delete;

  // Writes the rest and closes the file; returns the first error, if any.
  std::optional<std::string> finish();
  // The first write error so far (any thread).
  std::optional<std::string> error() const;
  // Frames in the file; read it after finish().
  std::int64_t framesWritten() const;

 private:
  void run();
  bool drainOnce();
  void flushIfDue();

  RecordingTap& tap_;
  std::unique_ptr<media::AudioFile> file_;
  media::PCMBuffer block_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::chrono::steady_clock::time_point lastFlush_ = std::chrono::steady_clock::now();  // writer thread
  std::int64_t flushedFrames_ = 0;                                                      // writer thread
  std::optional<std::string> error_;
  std::thread thread_;
};

}  // namespace pelorin::recording
