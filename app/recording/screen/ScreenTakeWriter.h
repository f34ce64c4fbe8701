#pragma once
// What the screen recorder needs of the writer of one take: open the file,
// take frames, system audio and microphone buffers from the capture queues,
// pause and resume on the host clock, and either finish the file or cancel
// it (which removes it). The live video writer is the one implementation;
// tests put failing ones in its place.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "CaptureTypes.h"

namespace pelorin::recording {

class ScreenTakeWriter {
 public:
  virtual ~ScreenTakeWriter() = default;
  // Throws std::exception; what() is the text the user sees.
  virtual void start(const std::filesystem::path& file, int width, int height, bool includeMic) = 0;
  virtual void appendVideo(const capture::VideoFrame& frame) = 0;       // video queue
  virtual void appendAudio(const capture::AudioBuffer& buffer) = 0;     // audio queue
  virtual void appendMic(const capture::AudioBuffer& buffer) = 0;       // audio queue
  virtual void pause(std::int64_t hostNanos) = 0;
  virtual void resume(std::int64_t hostNanos) = 0;
  // Closes the file and returns its path; throws when the file is unusable.
  virtual std::filesystem::path finish() = 0;
  // Stops writing and removes the file.
  virtual void cancel() = 0;
  // Why writing stopped during the take (a full disk, say), if it did.
  virtual std::optional<std::string> failure() const { return std::nullopt; }
};

}  // namespace pelorin::recording
