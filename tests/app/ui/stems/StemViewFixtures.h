#pragma once
// What the stem views' Quick tests bind to: a real live separator without a
// model, the availability setting, and a launcher whose opening is counted.
#include <QObject>
#include <cstdlib>
#include <optional>

#include "StemSeparator.h"
#include "StemStudioAvailability.h"
#include "StemStudioLauncherAction.h"
#include "queue/ManualMainQueue.h"

namespace pelorin::ui::stems::testing {

class StemViewFixtures : public QObject {
  Q_OBJECT
  Q_PROPERTY(int openCount READ openCount NOTIFY openCountChanged)

 public:
  explicit StemViewFixtures(QObject* parent = nullptr) : QObject(parent) {
    StemStudioLauncherAction::setOpener([this] {
      ++openCount_;
      emit openCountChanged();
    });
  }
  ~StemViewFixtures() override { StemStudioLauncherAction::setOpener({}); }

  int openCount() const { return openCount_; }

  // A separator whose model is missing; it lives as long as the fixtures.
  Q_INVOKABLE QObject* liveSeparator() {
    return new pelorin::stems::StemSeparator(queue_, std::nullopt, [](const std::string&) {}, this);
  }
  Q_INVOKABLE void setStemStudioAvailable(bool available) {
    setenv(pelorin::stems::kStemStudioAvailableSetting, available ? "1" : "0", 1);
  }

 signals:
  void openCountChanged();

 private:
  ManualMainQueue queue_;
  int openCount_ = 0;
};

}  // namespace pelorin::ui::stems::testing
