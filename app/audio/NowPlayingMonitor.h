#pragma once
// What is playing and who plays it, for the main window: the title and artist
// of the session's playing media player, and the applications producing
// audio (the virtual device's clients from the client file, else the known
// audio applications that are running). Polls every 2 s on the main queue,
// the first time at once.
#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AudioApp.h"
#include "DriverClientFile.h"
#include "NowPlayingSource.h"
#include "Workspace.h"
#include "queue/MainQueue.h"

namespace pelorin::audio {

struct NowPlayingFiles {
  std::string clients;
  std::string volumes;
};

class NowPlayingMonitor : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString trackTitle READ trackTitle NOTIFY trackTitleChanged)
  Q_PROPERTY(QString artist READ artist NOTIFY artistChanged)
  Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)

 public:
  static constexpr std::chrono::seconds kPollInterval{2};

  using Files = NowPlayingFiles;

  // `source` is none when there is no now-playing service (no session bus):
  // then title and artist stay empty.
  NowPlayingMonitor(MainQueue& queue, const workspace::Workspace& workspace,
                    std::unique_ptr<nowplaying::NowPlayingSource> source, Files files = {}, QObject* parent = nullptr);
  ~NowPlayingMonitor() override;

  QString trackTitle() const { return trackTitle_; }
  QString artist() const { return artist_; }
  bool isPlaying() const { return isPlaying_; }
  const std::vector<AudioApp>& activeApps() const { return activeApps_; }

  // The mix strip's slider positions by bundle identifier, in memory only.
  std::map<std::string, float>& appVolumes() { return appVolumes_; }

  void poll();
  // Whether anything shows what the monitor finds. It polls every 2 s while
  // observed (from creation on), polls at once when observed again, and does
  // not poll while nothing looks: listing the running applications costs.
  void setObserved(bool observed);
  bool isPolling() const { return timer_ != 0; }
  std::vector<AudioApp> readDriverClients() const;
  // Stores one client's volume in the volume file; write errors are ignored.
  void setVolume(std::uint32_t clientID, float volume);

  // The virtual device, handed over by the audio engine once it is found.
  void setPelorinDeviceID(std::uint32_t id) { pelorinDeviceID_ = id; }
  std::uint32_t pelorinDeviceID() const { return pelorinDeviceID_; }

 Q_SIGNALS:
  void trackTitleChanged();
  void artistChanged();
  void isPlayingChanged();
  void activeAppsChanged();  // on every poll

 private:
  void startPolling();
  void setActiveApps(std::vector<AudioApp> apps);
  void setPlaying(bool playing);
  void takeNowPlaying(const nowplaying::NowPlayingInfo& info);

  MainQueue& queue_;
  const workspace::Workspace& workspace_;
  std::unique_ptr<nowplaying::NowPlayingSource> source_;
  Files files_;
  QString trackTitle_;
  QString artist_;
  bool isPlaying_ = false;
  std::vector<AudioApp> activeApps_;
  std::map<std::string, float> appVolumes_;
  std::uint32_t pelorinDeviceID_ = 0;
  MainQueue::TimerId timer_ = 0;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // queued work holds it weakly
};

}  // namespace pelorin::audio
