/*
 * Gathers the playing title, artist and audio applications on a repeating main-queue timer and
 * signals them to the window. Each poll() asks the now-playing source, whose answer arrives
 * through a callback, and separately rebuilds the application list from the client file or,
 * failing that, the running applications. Work handed to the queue or the source holds a weak
 * reference to alive_, so it does nothing once the monitor is gone.
 */
#include "NowPlayingMonitor.h"

#include "AudioAppList.h"

namespace pelorin::audio {

NowPlayingMonitor::NowPlayingMonitor(MainQueue& queue, const workspace::Workspace& workspace,
                                     std::unique_ptr<nowplaying::NowPlayingSource> source, Files files,
                                     QObject* parent)
    : QObject(parent), queue_(queue), workspace_(workspace), source_(std::move(source)), files_(std::move(files)) {
  std::weak_ptr<int> alive = alive_;
  queue_.post([this, alive] {
    if (!alive.expired()) poll();
  });
  startPolling();
}

NowPlayingMonitor::~NowPlayingMonitor() { queue_.cancel(timer_); }

void NowPlayingMonitor::startPolling() {
  std::weak_ptr<int> alive = alive_;
  timer_ = queue_.repeatEvery(kPollInterval, [this, alive] {
    if (!alive.expired()) poll();
  });
}

void NowPlayingMonitor::setObserved(bool observed) {
  // The timer id doubles as the observed state; a repeated call returns here and cannot start a
  // second timer.
  if (observed == (timer_ != 0)) return;
  if (!observed) {
    queue_.cancel(timer_);
    timer_ = 0;
    return;
  }
  poll();  // what plays now, not two seconds from now
  startPolling();
}

void NowPlayingMonitor::poll() {
  if (source_) {
    std::weak_ptr<int> alive = alive_;
    source_->getNowPlayingInfo([this, alive](nowplaying::NowPlayingInfo info) {
      if (!alive.expired()) takeNowPlaying(info);
    });
  }
  auto apps = readDriverClients();
  // Clients of the virtual device count as playing by themselves, whatever the title says.
  if (!apps.empty()) {
    setActiveApps(std::move(apps));
    setPlaying(true);
    return;
  }
  // The title as it stood before this poll's answer arrives.
  const bool hasTitle = !trackTitle_.isEmpty();
  apps = appsFromRunningApplications(workspace_.runningApplications());
  // Either sign is enough: no known application but a title still counts as playing.
  const bool playing = !apps.empty() || hasTitle;
  setActiveApps(std::move(apps));
  setPlaying(playing);
}

std::vector<AudioApp> NowPlayingMonitor::readDriverClients() const {
  return appsFromClients(readClientFile(files_.clients), workspace_);
}

void NowPlayingMonitor::setVolume(std::uint32_t clientID, float volume) {
  writeClientVolume(clientID, volume, files_.volumes);
}

void NowPlayingMonitor::takeNowPlaying(const nowplaying::NowPlayingInfo& info) {
  // A missing title becomes an empty string, which clears the previous one.
  const QString title = QString::fromStdString(info.title.value_or(""));
  const QString artist = QString::fromStdString(info.artist.value_or(""));
  if (title != trackTitle_) {
    // Stored before the signal, so a slot reading the property gets the new value.
    trackTitle_ = title;
    Q_EMIT trackTitleChanged();
  }
  if (artist != artist_) {
    artist_ = artist;
    Q_EMIT artistChanged();
  }
}

void NowPlayingMonitor::setActiveApps(std::vector<AudioApp> apps) {
  activeApps_ = std::move(apps);
  Q_EMIT activeAppsChanged();
}

void NowPlayingMonitor::setPlaying(bool playing) {
  // Unlike the application list, this signals only a real change.
  if (playing == isPlaying_) return;
  isPlaying_ = playing;
  Q_EMIT isPlayingChanged();
}

}  // namespace pelorin::audio
