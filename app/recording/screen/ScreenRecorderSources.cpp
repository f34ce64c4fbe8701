// The sources a screen recording can take and the preview of the selected
// one. On X11, listing and screenshots run on the thread pool and the
// results are published on the recorder's thread; through the desktop's
// portal, the answers come back on the recorder's thread.
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <array>

#include "PipeWireVideoStream.h"
#include "ScreenRecorder.h"
#include "Screenshot.h"
#include "ShareableContent.h"

namespace pelorin::recording {

// Listing and preview each split on capturePath_. The portal path works through desktop_ and its
// callbacks; the other path hands a job to runInBackground, and the closure that job returns
// updates the recorder. Both fill the same lists, permission flag and preview image. A successful
// listing also picks a first source when none is selected, and capturePreview does nothing until
// there is one. This filter serves the listing outside the portal.
bool isRecordableWindow(const capture::Window& w) {
  // System surfaces, never offered.
  static const std::array<std::string_view, 8> kExcludedOwners{
      "", "Window Server", "WindowManager", "Dock", "Control Center", "Notification Center", "SystemUIServer",
      "Spotlight"};
  if (!w.isOnScreen) return false;
  // Both limits are exclusive: a window 200 wide is refused whatever its height, while 201 by 101
  // passes.
  if (!(w.frame.width > 200) || !(w.frame.height > 100)) return false;
  if (!w.owningApplication) return false;
  const std::string& name = w.owningApplication->applicationName;
  for (auto excluded : kExcludedOwners)
    if (name == excluded) return false;
  if (w.windowLayer != 0) return false;
  return w.title && !w.title->empty();
}

namespace {

// Work runs on a pool thread and must return a closure. That closure is queued to the recorder's
// thread, so it may touch members, while work itself must keep to what it captured.
template <typename Work>
void runInBackground(ScreenRecorder* recorder, Work work) {
  QPointer<ScreenRecorder> self(recorder);
  QThreadPool::globalInstance()->start([self, work = std::move(work)]() mutable {
    auto publish = work();
    if (self) QMetaObject::invokeMethod(self, std::move(publish), Qt::QueuedConnection);
  });
}

}  // namespace

void ScreenRecorder::setHasPermission(bool granted) {
  // The signal goes out only on a real change, so repeated refreshes with the same outcome stay
  // silent.
  if (hasPermission_ == granted) return;
  hasPermission_ = granted;
  emit hasPermissionChanged();
}

// Created on first use, unless setDesktopSource has already put one in place.
DesktopScreenSource& ScreenRecorder::desktopSource() {
  if (!desktop_) setDesktopSource(std::make_unique<DesktopScreenSource>(DesktopScreenSource::defaultTokenFile()));
  return *desktop_;
}

// Replacing the source destroys the previous one, and its connection goes with it. The connect
// below must follow the move, since it attaches to the new object.
void ScreenRecorder::setDesktopSource(std::unique_ptr<DesktopScreenSource> source) {
  desktop_ = std::move(source);
  // A stream that ends by itself ends the take it feeds through the
  // capture; here only the idle preview stops.
  connect(desktop_.get(), &DesktopScreenSource::ended, this, [this](const QString& reason) {
    previewTimer_.stop();
    log_.info("The desktop's screen stream ended: %s", reason.toUtf8().constData());
  });
}

// With nothing selected this answers Monitor.
unsigned ScreenRecorder::desktopSourceType() const {
  return selectedSource_ && selectedSource_->isWindow() ? capture::ScreenCastPortal::Window
                                                        : capture::ScreenCastPortal::Monitor;
}

// A refusal in the desktop's chooser is a refused permission; anything else
// only logs here (the start reports its own failures).
void ScreenRecorder::desktopFailed(const DesktopScreenSource::Error& error, const char* logFormat) {
  if (error.failure == capture::ScreenCastPortal::Failure::Refused ||
      error.failure == capture::ScreenCastPortal::Failure::NoPortal ||
      error.failure == capture::ScreenCastPortal::Failure::NoScreenCast) {
    setHasPermission(false);
    log_.error("No screen recording permission: %s", error.message.toUtf8().constData());
    return;
  }
  // logFormat needs exactly one %s, which takes the error's message.
  log_.error(logFormat, error.message.toUtf8().constData());
}

// What the portal allows, as one entry each: the screen ("Pantalla 1") and a
// window ("Ventana"); the desktop's chooser says which one.
void ScreenRecorder::refreshDesktopSources() {
  // The answer may arrive after the recorder is gone; the guarded pointer is then null and the
  // callback returns.
  QPointer<ScreenRecorder> self(this);
  desktopSource().queryOffer([self](std::expected<DesktopScreenSource::Offer, DesktopScreenSource::Error> offer) {
    if (!self) return;
    ScreenRecorder& r = *self;
    if (!offer) {
      // Here every failure clears the permission, whereas desktopFailed does so for three kinds
      // only. The lists keep their earlier entries.
      r.setHasPermission(false);
      r.log_.error("No screen recording permission: %s", offer.error().message.toUtf8().constData());
      return;
    }
    r.availableDisplays_.clear();
    r.availableWindows_.clear();
    if (offer->sourceTypes & capture::ScreenCastPortal::Monitor) {
      capture::Display screen;
      // The ID is fixed, so the entry of a later refresh still equals the selected source. The
      // window entry also uses 1, but sources of different kinds never compare equal.
      screen.displayID = 1;
      screen.name = "Pantalla";
      // The size is known only while a monitor stream is open; otherwise the entry keeps its
      // default dimensions.
      if (const auto open = r.desktopSource().current(capture::ScreenCastPortal::Monitor)) {
        screen.width = open->width;
        screen.height = open->height;
        screen.frame = capture::Rect{0, 0, double(open->width), double(open->height)};
      }
      r.availableDisplays_.push_back(screen);
    }
    if (offer->sourceTypes & capture::ScreenCastPortal::Window) {
      capture::Window window;
      window.windowID = 1;
      window.title = "Ventana";
      window.isOnScreen = true;
      r.availableWindows_.push_back(window);
    }
    emit r.availableSourcesChanged();
    r.setHasPermission(true);
    // An existing selection is left alone. Otherwise the screen is preferred, and the window entry
    // is taken only when no screen is offered.
    if (!r.selectedSource_) {
      if (!r.availableDisplays_.empty()) r.chooseSource(ScreenRecordingSource::display(r.availableDisplays_.front()));
      else if (!r.availableWindows_.empty()) r.chooseSource(ScreenRecordingSource::window(r.availableWindows_.front()));
    }
  });
}

void ScreenRecorder::publishDesktopPreview(const capture::DesktopSource& chosen) {
  // A zero wait keeps this thread from blocking; without a picture yet, the previous preview
  // stays.
  if (!chosen.stream->waitForPicture(std::chrono::milliseconds(0))) return;
  capture::StreamConfiguration configuration;
  configuration.width = 320;
  configuration.height = 200;
  configuration.scalesToFit = true;
  configuration.showsCursor = true;
  try {
    const capture::VideoFrame frame = capture::captureImage(capture::ContentFilter(chosen), configuration);
    // QImage only wraps the frame's memory here, so the deep copy must be made before the frame
    // goes out of scope.
    previewImage_ =
        QImage(frame.bgra.data(), frame.width, frame.height, frame.bytesPerRow, QImage::Format_ARGB32).copy();
    emit previewImageChanged();
  } catch (const std::exception& error) {
    log_.error("Preview capture failed: %s", error.what());
  }
}

// The chosen source's live pictures; the desktop's chooser is shown only
// when the user picked the source (or the desktop remembers the choice).
void ScreenRecorder::captureDesktopPreview() {
  previewAskedAt_ = clock_();
  const unsigned type = desktopSourceType();
  // A stream already open for this type is reused, so no chooser appears.
  if (const auto chosen = desktopSource().current(type)) {
    publishDesktopPreview(*chosen);
    previewTimer_.start();
    return;
  }
  // Returning here leaves the preview timer as it was, so an automatically selected source does
  // not start it.
  if (!userChoseSource_ && !desktopSource().remembers(type)) return;
  QPointer<ScreenRecorder> self(this);
  desktopSource().open(type, [self](std::expected<capture::DesktopSource, DesktopScreenSource::Error> chosen) {
    if (!self) return;
    if (!chosen) {
      // A failed opening ends here without starting the timer.
      self->desktopFailed(chosen.error(), "Preview capture failed: %s");
      return;
    }
    self->setHasPermission(true);
    // Replaces the time noted when the request was made, so the time spent in the chooser does not
    // count.
    self->previewAskedAt_ = self->clock_();  // the preview runs from now
    // The first picture follows shortly; the live preview shows it then.
    if (chosen->stream->waitForPicture(std::chrono::milliseconds(0))) self->publishDesktopPreview(*chosen);
    // Started even when no picture has arrived yet.
    self->previewTimer_.start();
  });
}

void ScreenRecorder::refreshSources() {
  if (capturePath_ == capture::CapturePath::Portal) {
    refreshDesktopSources();
    return;
  }
  QPointer<ScreenRecorder> self(this);
  runInBackground(this, [self]() -> std::function<void()> {
    try {
      // Held by shared pointer so that copying the returned closure does not copy the lists.
      auto content = std::make_shared<capture::ShareableContent>(capture::fetchShareableContent(false, true));
      return [self, content] {
        if (!self) return;
        ScreenRecorder& r = *self;
        r.availableDisplays_ = content->displays;
        r.availableWindows_.clear();
        for (const capture::Window& w : content->windows)
          if (isRecordableWindow(w)) r.availableWindows_.push_back(w);
        emit r.availableSourcesChanged();
        r.setHasPermission(true);
        // Only a display is picked automatically on this path; with windows alone, the selection
        // stays empty.
        if (!r.selectedSource_ && !r.availableDisplays_.empty())
          r.chooseSource(ScreenRecordingSource::display(r.availableDisplays_.front()));
      };
    } catch (const std::exception& error) {
      // The text is copied because the exception is gone by the time the closure runs.
      std::string message = error.what();
      return [self, message] {
        if (!self) return;
        self->setHasPermission(false);
        self->log_.error("No screen recording permission: %s", message.c_str());
      };
    }
  });
}

void ScreenRecorder::capturePreview() {
  if (!selectedSource_) return;
  if (capturePath_ == capture::CapturePath::Portal) {
    captureDesktopPreview();
    return;
  }
  QPointer<ScreenRecorder> self(this);
  // Copied on the recorder's thread, so the job never reads selectedSource_ while it may be
  // changing.
  const ScreenRecordingSource source = *selectedSource_;
  runInBackground(this, [self, source]() -> std::function<void()> {
    auto fail = [self](std::string message) -> std::function<void()> {
      return [self, message] {
        if (self) self->log_.error("Preview capture failed: %s", message.c_str());
      };
    };
    try {
      // The content is fetched again rather than taken from the lists, so the filter is built from
      // the window or display as it is now.
      const capture::ShareableContent content = capture::fetchShareableContent(false, true);
      std::optional<capture::ContentFilter> filter;
      // The kind decides which list is searched, since a window and a display may carry the same
      // ID.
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
      // The deep copy is made on the pool thread while the frame is still alive; the closure then
      // carries only a pointer to it.
      auto owned = std::make_shared<QImage>(image.copy());
      return [self, owned] {
        if (!self) return;
        self->previewImage_ = *owned;
        emit self->previewImageChanged();
      };
    } catch (const std::exception& error) {
      // A failed preview is only logged on this path; the permission flag and the last image stay
      // as they are.
      return fail(error.what());
    }
  });
}

}  // namespace pelorin::recording
