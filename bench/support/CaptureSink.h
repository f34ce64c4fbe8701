#pragma once
// What the screen-capture benchmarks hand a capture's frames to: a count,
// and the live writer when a take is measured.
#include <atomic>

#include "CaptureStream.h"
#include "VideoExporter.h"

namespace pelorin::bench {

struct CaptureSink : capture::StreamOutput, capture::StreamDelegate {
  recording::VideoExporter* writer = nullptr;
  std::atomic<long> frames{0};
  void streamDidOutputVideo(const capture::VideoFrame& frame) override {
    ++frames;
    if (writer) writer->appendVideo(frame);
  }
  void streamDidOutputAudio(const capture::AudioBuffer&, capture::StreamOutputType) override {}
  void streamDidStop(const capture::CaptureError&) override {}
};

}  // namespace pelorin::bench
