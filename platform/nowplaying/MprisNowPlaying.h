#pragma once
// Now playing from the media players on the session bus (MPRIS): the first
// player, by bus name, whose playback status is "Playing" gives the title
// ("xesam:title") and the first artist ("xesam:artist"). Every bus call is
// asynchronous, so a slow or stuck player never holds the main queue up; a
// player that does not answer within the timeout counts as not playing.
#include <QDBusConnection>
#include <QObject>
#include <memory>

#include "NowPlayingSource.h"
#include "queue/MainQueue.h"

namespace pelorin::nowplaying {

class MprisNowPlaying : public NowPlayingSource {
 public:
  static constexpr int kCallTimeoutMs = 1000;

  // None when the bus is not reachable: then nothing is ever playing.
  static std::unique_ptr<MprisNowPlaying> load(MainQueue& queue,
                                               QDBusConnection connection = QDBusConnection::sessionBus());

  void getNowPlayingInfo(Completion completion) override;

 private:
  struct Query;
  MprisNowPlaying(MainQueue& queue, QDBusConnection connection);
  void askPlayers(const std::shared_ptr<Query>& query, const QStringList& names);
  void finish(const std::shared_ptr<Query>& query);

  MainQueue& queue_;
  QDBusConnection connection_;
  // Parent of the pending-call watchers: they go away with the source.
  std::unique_ptr<QObject> context_ = std::make_unique<QObject>();
};

}  // namespace pelorin::nowplaying
