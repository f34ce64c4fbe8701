#pragma once
// A live separator under test: the generated four-stem models, a console
// that keeps every line (and the thread that printed it) and lets the test
// wait for a line, a manual main queue, and a song to feed.
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "LiveSeparator.h"
#include "TemporaryFolder.h"
#include "queue/ManualMainQueue.h"

namespace pelorin::stems::testing {

inline std::filesystem::path liveModel(const char* name) {
  return pelorin::testing::generatedModels(PELORIN_LIVE_MODEL_SCRIPT) / name;
}

class ConsoleRecorder {
 public:
  LiveSeparator::Console sink() {
    return [this](const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
      threads_.push_back(std::this_thread::get_id());
      changed_.notify_all();
    };
  }
  // Waits (at most 20 s) until `count` lines start with `prefix`.
  bool waitFor(const std::string& prefix, std::size_t count = 1) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return countLocked(prefix) >= count; });
  }
  std::size_t count(const std::string& prefix) {
    std::lock_guard lock(mutex_);
    return countLocked(prefix);
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  std::vector<std::thread::id> threads(const std::string& prefix) {
    std::lock_guard lock(mutex_);
    std::vector<std::thread::id> found;
    for (std::size_t i = 0; i < lines_.size(); ++i)
      if (lines_[i].rfind(prefix, 0) == 0) found.push_back(threads_[i]);
    return found;
  }

 private:
  std::size_t countLocked(const std::string& prefix) const {
    std::size_t n = 0;
    for (const auto& line : lines_) n += line.rfind(prefix, 0) == 0;
    return n;
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  std::vector<std::thread::id> threads_;
};

// A slow stereo sine whose channels differ, so swapped rows show.
inline void songFrames(std::int64_t start, std::int64_t count, std::vector<float>& left, std::vector<float>& right) {
  left.resize(static_cast<std::size_t>(count));
  right.resize(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(start + i);
    left[static_cast<std::size_t>(i)] = static_cast<float>(0.1 * std::sin(t * 0.0005));
    right[static_cast<std::size_t>(i)] = static_cast<float>(0.08 * std::cos(t * 0.0003) + 0.02);
  }
}

struct SeparatorUnderTest {
  explicit SeparatorUnderTest(std::optional<std::filesystem::path> model)
      : separator(queue, std::move(model), LiveSeparator::Callbacks{}, console.sink()) {
    separator.setPollIntervals(std::chrono::milliseconds(2), std::chrono::milliseconds(2));
  }
  // Feeds `count` song frames in one block, as one render callback would.
  void feed(std::int64_t count) {
    std::vector<float> left, right;
    songFrames(fed, count, left, right);
    separator.buffers().appendInput(left.data(), right.data(), static_cast<std::uint32_t>(count));
    fed += count;
  }

  ManualMainQueue queue;
  ConsoleRecorder console;
  LiveSeparator separator;
  std::int64_t fed = 0;
};

}  // namespace pelorin::stems::testing
