#pragma once
// The first-run onboarding window (520 × 480, closable, not resizable).
// "Finalizar" records that onboarding is complete, closes the window and
// reports completion; closing the window any other way reports that it was
// closed without finishing.
#include <QQuickView>
#include <memory>

#include "OnboardingModel.h"
#include "Onboarding.h"

namespace pelorin::defaults {
class UserDefaults;
}

namespace pelorin::shell {

class OnboardingWindowController final : public QObject, public Onboarding {
  Q_OBJECT

 public:
  static constexpr int kWidth = 520;
  static constexpr int kHeight = 480;

  OnboardingWindowController(DriverManager& driver, MainQueue& mainQueue, defaults::UserDefaults& defaults);
  ~OnboardingWindowController() override;

  void show() override;
  void complete();

  QQuickView* window() const { return window_.get(); }
  OnboardingModel& model() { return model_; }

 private:
  void createWindow();

  defaults::UserDefaults& defaults_;
  OnboardingModel model_;
  std::unique_ptr<QQuickView> window_;
  bool completing_ = false;
};

}  // namespace pelorin::shell
