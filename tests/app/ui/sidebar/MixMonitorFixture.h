#pragma once
// A real now-playing monitor over client and volume files in a temporary
// folder, on a manual main queue: tests write client records and poll.
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ClientRecordBytes.h"
#include "FakeWorkspace.h"
#include "NowPlayingMonitor.h"
#include "queue/ManualMainQueue.h"

namespace pelorin::ui::testing {

// Answers every query at once with what the test set.
class FixedNowPlaying : public nowplaying::NowPlayingSource {
 public:
  explicit FixedNowPlaying(nowplaying::NowPlayingInfo& info) : info_(info) {}
  void getNowPlayingInfo(Completion completion) override { completion(info_); }

 private:
  nowplaying::NowPlayingInfo& info_;
};

class MixMonitorFixture {
 public:
  MixMonitorFixture()
      : monitor_(std::make_unique<audio::NowPlayingMonitor>(
            queue_, workspace_, std::make_unique<FixedNowPlaying>(nowPlaying),
            audio::NowPlayingFiles{dir_.filePath("clients.bin").toStdString(),
                                   dir_.filePath("volumes.bin").toStdString()})) {}

  audio::NowPlayingMonitor& monitor() { return *monitor_; }

  // What the now-playing service answers from the next poll on.
  nowplaying::NowPlayingInfo nowPlaying;

  struct Client {
    std::uint32_t id;
    std::string name;
    float peak = 0.0f;
    bool muted = false;
  };
  // Replaces the client file and polls once.
  void playing(const std::vector<Client>& clients) {
    std::ofstream out(dir_.filePath("clients.bin").toStdString(), std::ios::binary | std::ios::trunc);
    for (const auto& c : clients)
      out << audio::testing::clientRecordBytes(c.id, 1000 + static_cast<std::int32_t>(c.id), c.name, 1.0f, c.peak,
                                               c.muted ? 1 : 0);
    out.close();
    poll();
  }
  void poll() {
    queue_.runPending();
    monitor_->poll();
  }
  // The volume file's records, in order.
  std::vector<std::pair<std::uint32_t, float>> volumeRecords() const {
    std::ifstream in(dir_.filePath("volumes.bin").toStdString(), std::ios::binary);
    std::vector<std::pair<std::uint32_t, float>> records;
    char bytes[8];
    while (in.read(bytes, 8)) {
      std::pair<std::uint32_t, float> r;
      std::memcpy(&r.first, bytes, 4);
      std::memcpy(&r.second, bytes + 4, 4);
      records.push_back(r);
    }
    return records;
  }

 private:
  QTemporaryDir dir_;
  ManualMainQueue queue_;
  audio::testing::FakeWorkspace workspace_;
  std::unique_ptr<audio::NowPlayingMonitor> monitor_;
};

}  // namespace pelorin::ui::testing
