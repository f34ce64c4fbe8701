#pragma once
// The program's update framework, reduced to what the program drives: an
// updater that is started once, says whether a check may begin now, and
// runs a check when asked. No update feed is configured on this platform, so
// a check finds nothing; it still goes busy for one turn of the event loop
// like a real check would, and counts itself.
#include <QObject>

namespace pelorin::update {

class UpdaterController : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

 public:
  // `startUpdater`: start at once (else call startUpdater() later).
  explicit UpdaterController(bool startUpdater, QObject* parent = nullptr);

  void startUpdater();
  bool isStarted() const { return started_; }
  bool canCheckForUpdates() const { return canCheck_; }
  int checksRun() const { return checksRun_; }

 public slots:
  // The check-for-updates action. Ignored while a check runs or before start.
  void checkForUpdates();

 signals:
  void canCheckForUpdatesChanged(bool canCheck);
  void checkFinished();

 private:
  void setCanCheck(bool value);

  bool started_ = false;
  bool canCheck_ = false;
  int checksRun_ = 0;
};

}  // namespace pelorin::update
