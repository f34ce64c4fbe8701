#pragma once
// Shared pieces of the screen recorder's tests: waiting on the event loop,
// following real time,
// a writer that records what it is given and fails when told, a tone like
// the engine's tap delivers, and a folder.
#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AudioSources.h"
#include "ScreenTakeWriter.h"

namespace pelorin::recording::test {

// Turns the event loop for `duration` while a manual main queue follows
// real time (for an engine on the real audio clock); `each` runs every turn.
// With `enough`, it goes on after `duration` until that holds, a minute more
// at most: what a loaded machine delivers late is waited for.
template <typename Queue>
void followRealTime(Queue& queue, std::chrono::milliseconds duration, const std::function<void()>& each = {},
                    const std::function<bool()>& enough = {}) {
  const auto start = std::chrono::steady_clock::now();
  auto virtualNow = std::chrono::milliseconds(0);
  for (;;) {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (elapsed >= duration && (!enough || enough() || elapsed >= duration + std::chrono::minutes(1))) break;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const auto real = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (real > virtualNow) {
      queue.advance(real - virtualNow);
      virtualNow = real;
    }
    if (each) each();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

template <typename Pred>
bool waitUntil(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

struct FakeWriter : ScreenTakeWriter {
  std::mutex mutex;
  std::filesystem::path file;
  int width = 0, height = 0;
  bool includeMic = false;
  int videoFrames = 0, audioBuffers = 0, finishes = 0, cancels = 0;
  std::vector<capture::AudioBuffer> mic;
  std::vector<std::pair<char, std::int64_t>> pauses;  // 'p' or 'r'
  std::function<void()> onStart;
  bool failFinish = false;
  std::optional<std::string> failing;  // what failure() reports

  void start(const std::filesystem::path& f, int w, int h, bool m) override {
    file = f;
    width = w;
    height = h;
    includeMic = m;
    std::ofstream(file) << "partial";
    if (onStart) onStart();
  }
  void appendVideo(const capture::VideoFrame&) override {
    std::lock_guard g(mutex);
    ++videoFrames;
  }
  void appendAudio(const capture::AudioBuffer&) override {
    std::lock_guard g(mutex);
    ++audioBuffers;
  }
  void appendMic(const capture::AudioBuffer& b) override {
    std::lock_guard g(mutex);
    mic.push_back(b);
  }
  void pause(std::int64_t t) override { pauses.emplace_back('p', t); }
  void resume(std::int64_t t) override { pauses.emplace_back('r', t); }
  std::filesystem::path finish() override {
    ++finishes;
    if (failFinish) throw std::runtime_error("The writer failed");
    std::ofstream(file) << "finished";
    return file;
  }
  void cancel() override {
    ++cancels;
    std::filesystem::remove(file);
  }
  std::optional<std::string> failure() const override { return failing; }
  int frames() {
    std::lock_guard g(mutex);
    return videoFrames;
  }
};

// 48 kHz stereo every 10 ms, stamped contiguously from its start, like the
// engine's tap: a quiet tone, and a loud click of 5 ms from `clickAt` on.
struct ToneSource : capture::AudioSource {
  float level, frequency;
  std::atomic<std::int64_t> clickAt{INT64_MAX};
  std::atomic<bool> running{false};
  std::thread thread;
  ToneSource(float l, float f) : level(l), frequency(f) {}
  ~ToneSource() override { stop(); }
  void start(Sink sink) override {
    running = true;
    thread = std::thread([this, sink] {
      const std::int64_t start = capture::hostTimeNanosNow();
      std::int64_t frames = 0;
      auto next = std::chrono::steady_clock::now();
      while (running) {
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
        capture::AudioBuffer b;
        b.hostTimeNanos = start + frames * 1'000'000'000 / 48000;
        for (int i = 0; i < 480; ++i, ++frames) {
          const std::int64_t t = start + frames * 1'000'000'000 / 48000;
          float v = level * std::sin(2 * M_PI * frequency * double(frames) / 48000);
          if (t >= clickAt && t < clickAt + 5'000'000) v = 0.9f;
          b.samples.push_back(v);
          b.samples.push_back(v);
        }
        sink(std::move(b));
      }
    });
  }
  void stop() override {
    running = false;
    if (thread.joinable()) thread.join();
  }
};

inline std::filesystem::path freshFolder(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace pelorin::recording::test
