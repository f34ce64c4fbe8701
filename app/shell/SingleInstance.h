#pragma once
// One copy of the program per user session. The first copy holds a lock
// file in the user's private folder and listens on a local socket beside
// it; a later copy finds the lock taken, asks the first over the socket to
// show itself, and ends. Two engines reading one output ring would each take
// every other block of the sound.
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "SingleInstanceLock.h"

namespace pelorin::shell {

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  // `folder`: where the lock and the socket live (made when absent, mode
  // 0700; not used when it is not a folder private to this user).
  explicit SingleInstance(QString folder, QObject* parent = nullptr);
  ~SingleInstance() override;

  // The user's private folder, the one the ring files live in:
  // "$XDG_RUNTIME_DIR/pelorin", else "/tmp/pelorin-<uid>".
  static QString sessionFolder();

  enum class Claim {
    first,       // this copy holds the lock and listens for later copies
    answered,    // another copy runs and has been asked to show itself
    windowless,  // another copy runs without a display: it has nothing to show
    unanswered,  // another copy holds the lock but did not answer in time
  };
  // Takes the lock, or asks the copy that holds it to show itself, waiting
  // at most `waitMs` for its answer (it may still be starting). Without a
  // usable folder or lock this copy runs: that says nothing about another.
  Claim claim(int waitMs = 10000);

  // Called on this copy's thread when a later copy asks it to show itself.
  std::function<void()> onShowRequested;
  // This copy runs without a display: later copies are told so.
  bool windowless = false;

 private:
  bool listen();
  void answer(class QLocalSocket* socket);

  QString folder_;
  bool folderUsable_ = false;
  SingleInstanceLock lock_;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace pelorin::shell
