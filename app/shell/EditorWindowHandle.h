#pragma once
// What the status item needs of the video editor: a window for one video
// that can be shown, and that reports when it closes.
#include <QUrl>
#include <functional>
#include <memory>

namespace pelorin::shell {

class EditorWindowHandle {
 public:
  virtual ~EditorWindowHandle() = default;
  virtual void show() = 0;
};

// Makes the editor for `video`; `onWindowClose` runs when its window closes.
using EditorFactory =
    std::function<std::unique_ptr<EditorWindowHandle>(const QUrl& video, std::function<void()> onWindowClose)>;

}  // namespace pelorin::shell
