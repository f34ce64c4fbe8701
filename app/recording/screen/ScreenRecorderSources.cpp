// The sources a screen recording can take and the preview of the selected
// one. Listing and screenshots run on the thread pool; the results are
// published on the recorder's thread.
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <array>

#include "ScreenRecorder.h"
#include "Screenshot.h"
#include "ShareableContent.h"

namespace pelorin::recording {

bool isRecordableWindow(const capture::Window& w) {
  // System surfaces, never offered.
  static const std::array<std::string_view, 8> kExcludedOwners{
      "", "Window Server", "WindowManager", "Dock", "Control Center", "Notification Center", "SystemUIServer",
      "Spotlight"};
  if (!w.isOnScreen) return false;
  if (!(w.frame.width > 200) || !(w.frame.height > 100)) return false;
  if (!w.owningApplication) return false;
  const std::string& name = w.owningApplication->applicationName;
  for (auto excluded : kExcludedOwners)
    if (name == excluded) return false;
  if (w.windowLayer != 0) return false;
  return w.title && !w.title->empty();
}

namespace {

template <typename Work>
void runInBackground(ScreenRecorder* recorder, Work work) {
  QPointer<ScreenRecorder> self(recorder);
  QThreadPool::globalInstance()->start([self, work = std::move(work)]() mutable {
    auto publish = work();
    if (self) QMetaObject::invokeMethod(self, std::move(publish), Qt::QueuedConnection);
  });
}

}  // namespace

void ScreenRecorder::refreshSources() {
  QPointer<ScreenRecorder> self(this);
  runInBackground(this, [self]() -> std::function<void()> {
    try {
      auto content = std::make_shared<capture::ShareableContent>(capture::fetchShareableContent(false, true));
      return [self, content] {
        if (!self) return;
        ScreenRecorder& r = *self;
        r.availableDisplays_ = content->displays;
        r.availableWindows_.clear();
        for (const capture::Window& w : content->windows)
          if (isRecordableWindow(w)) r.availableWindows_.push_back(w);
        emit r.availableSourcesChanged();
        if (!r.hasPermission_) {
          r.hasPermission_ = true;
          emit r.hasPermissionChanged();
        }
        if (!r.selectedSource_ && !r.availableDisplays_.empty())
          r.setSelectedSource(ScreenRecordingSource::display(r.availableDisplays_.front()));
      };
    } catch (const std::exception& error) {
      std::string message = error.what();
      return [self, message] {
        if (!self) return;
        if (self->hasPermission_) {
          self->hasPermission_ = false;
          emit self->hasPermissionChanged();
        }
        self->log_.error("No screen recording permission: %s", message.c_str());
      };
    }
  });
}

void ScreenRecorder::capturePreview() {
  if (!selectedSource_) return;
  QPointer<ScreenRecorder> self(this);
  const ScreenRecordingSource source = *selectedSource_;
  runInBackground(this, [self, source]() -> std::function<void()> {
    auto fail = [self](std::string message) -> std::function<void()> {
      return [self, message] {
        if (self) self->log_.error("Preview capture failed: %s", message.c_str());
      };
    };
    try {
      const capture::ShareableContent content = capture::fetchShareableContent(false, true);
      std::optional<capture::ContentFilter> filter;
      if (source.isWindow()) {
        for (const capture::Window& w : content.windows)
          if (w.windowID == source.id()) filter.emplace(w);
      } else {
        for (const capture::Display& d : content.displays)
          if (d.displayID == source.id()) filter.emplace(d, std::vector<capture::Window>{});
      }
      if (!filter) return [] {};  // gone: the old preview stays
      capture::StreamConfiguration configuration;
      configuration.width = 320;
      configuration.height = 200;
      configuration.scalesToFit = true;
      configuration.showsCursor = true;
      const capture::VideoFrame frame = capture::captureImage(*filter, configuration);
      QImage image(frame.bgra.data(), frame.width, frame.height, frame.bytesPerRow, QImage::Format_ARGB32);
      auto owned = std::make_shared<QImage>(image.copy());
      return [self, owned] {
        if (!self) return;
        self->previewImage_ = *owned;
        emit self->previewImageChanged();
      };
    } catch (const std::exception& error) {
      return fail(error.what());
    }
  });
}

}  // namespace pelorin::recording
