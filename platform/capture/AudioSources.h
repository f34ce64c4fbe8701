#pragma once
// Where a capture stream's sound comes from. The program registers the
// processed system output (delivered continuously, silence when nothing
// plays) and its microphone input; a stream that captures audio starts them
// while it runs. Sources call the sink on a thread of their own.
#include <functional>
#include <memory>

#include "CaptureTypes.h"

namespace pelorin::capture {

class AudioSource {
 public:
  using Sink = std::function<void(AudioBuffer)>;
  virtual ~AudioSource() = default;
  virtual void start(Sink sink) = 0;
  // After stop() returns the sink is not called again.
  virtual void stop() = 0;
};

void setSystemAudioSource(std::shared_ptr<AudioSource> source);
std::shared_ptr<AudioSource> systemAudioSource();
void setMicrophoneSource(std::shared_ptr<AudioSource> source);
std::shared_ptr<AudioSource> microphoneSource();

}  // namespace pelorin::capture
