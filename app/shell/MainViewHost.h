#pragma once
// Puts the main view into a Qt Quick window for the popover and the floating
// window. The view receives the engine, whether it is the floating form, the
// equalizer mode it starts in and the interface scale and sidebar width from
// the user defaults; its detach button reaches `onDetachToggle`, and its
// status-menu button (shown while the root's `hasStatusMenu` is true)
// `onStatusMenu` with the point below the button on the screen.
#include <QPoint>
#include <QQuickView>
#include <QUrl>
#include <functional>

namespace pelorin::audio {
class AudioEngine;
}

namespace pelorin::shell {

class ControlSettings;

struct MainViewOptions {
  audio::AudioEngine* engine = nullptr;
  bool isFloatingWindow = false;
  std::function<void()> onDetachToggle;
  std::function<void(QPoint)> onStatusMenu;
};

class MainViewHost {
 public:
  // The QML component shown as the main view.
  static QUrl mainViewSource();

  // Loads the main view into `view`, sized to the window.
  static void load(QQuickView& view, const MainViewOptions& options);
  // The program's control-server settings for the sidebar's API module;
  // without them (tests) the module shows a placeholder.
  static void setControlSettings(ControlSettings* settings);
};

}  // namespace pelorin::shell
