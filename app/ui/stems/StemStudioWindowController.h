#pragma once
// The one Stem Studio window: built on first use (the first click of the
// launcher) together with its studio model and session, centred once, and
// kept until the program ends. Closing it only hides it: a run goes on and
// playing stems keep playing; opening it again shows the same state.
#include <QObject>
#include <QQuickView>
#include <functional>
#include <memory>

#include "StemStudioDialogs.h"
#include "StemStudioSession.h"

namespace pelorin::sim {
class AudioSystem;
class AudioClock;
}  // namespace pelorin::sim
namespace pelorin::stems {
class ModelManager;
}

namespace pelorin::ui::stems {

class StemStudioWindowController : public QObject {
  Q_OBJECT
 public:
  // What the studio plays through and downloads with. Unset parts default
  // to: no output device, the real clock, the shared model manager, Qt's
  // file dialogs.
  struct Environment {
    sim::AudioSystem* system = nullptr;
    sim::AudioClock* clock = nullptr;
    pelorin::stems::ModelManager* models = nullptr;
    std::function<std::unique_ptr<StemStudioDialogs>()> dialogs;
  };
  // Set by the program before the first use of `shared`.
  static void configure(Environment environment);
  static StemStudioWindowController& shared();
  static bool exists();
  // Tears the window and its model down; the program does it on quitting,
  // before what the studio plays through goes.
  static void releaseShared();

  static constexpr int kWidth = 760;
  static constexpr int kHeight = 560;

  QQuickView& window() { return *window_; }
  StemStudioSession& session() { return *session_; }
  // Brings the window to the front and gives it the keyboard.
  void showWindow();

 private:
  explicit StemStudioWindowController(Environment environment);
  ~StemStudioWindowController() override;

  std::unique_ptr<StemStudioDialogs> dialogs_;
  std::unique_ptr<pelorin::stems::StemStudioModel> model_;
  std::unique_ptr<StemStudioSession> session_;
  std::unique_ptr<QQuickView> window_;
};

}  // namespace pelorin::ui::stems
