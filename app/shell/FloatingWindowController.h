#pragma once
// The main view in a window of its own that floats above other windows, the
// alternative to the popover. One window at a time: show() creates it once
// and later only brings it to the front. When the window closes (its close
// button, or the view's detach button) the controller lets its owner know
// through onWindowClose. Without a tray the window offers the status item's
// menu (its menu button takes the detach button's place: there is no
// popover to go back to).
#include <QObject>
#include <QQuickView>
#include <functional>
#include <memory>

namespace pelorin::audio {
class AudioEngine;
}

namespace pelorin::shell {

class FloatingWindowController : public QObject {
  Q_OBJECT

 public:
  static constexpr int kWidth = 860;
  // The main view needs 660 points of height; the window never goes below.
  static constexpr int kMinimumHeight = 660;

  explicit FloatingWindowController(audio::AudioEngine& engine, QObject* parent = nullptr);
  ~FloatingWindowController() override;

  // Creates the window, or brings it back (from minimised too) and forward.
  void show();
  QQuickView* window() const { return window_.get(); }
  // Open and not minimised.
  bool isShown() const;
  // While set, the window offers the status item's menu: the callback shows
  // it at the given point of the screen. Empty: no menu, the detach button.
  void setStatusMenu(std::function<void(QPoint)> show);
  bool offersStatusMenu() const { return static_cast<bool>(statusMenu_); }

  std::function<void()> onWindowClose;

 private:
  void createWindow();
  void windowWillClose();

  audio::AudioEngine& engine_;
  std::function<void(QPoint)> statusMenu_;
  std::unique_ptr<QQuickView> window_;
};

}  // namespace pelorin::shell
