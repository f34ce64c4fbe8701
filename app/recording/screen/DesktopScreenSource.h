#pragma once
// The source a screen recording takes on a Wayland desktop: the desktop's
// ScreenCast portal chooses it (its own chooser, shown by the desktop) and
// hands over its PipeWire stream, which stays open for the preview and the
// takes until the desktop stops sharing or another kind of source is
// wanted. The portal's restore token for each kind (a monitor, a window) is
// kept in a small file, so the chooser is not shown again for a source the
// desktop still remembers.
//
// Main thread only; nothing here blocks: answers come through callbacks.
#include <QObject>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "CaptureTypes.h"
#include "ScreenCastPortal.h"
#include "log/Logger.h"

namespace pelorin::recording {

class DesktopScreenSource : public QObject {
  Q_OBJECT

 public:
  using Error = capture::ScreenCastPortal::Error;
  using Offer = capture::ScreenCastPortal::Offer;

  DesktopScreenSource(std::filesystem::path tokenFile, QDBusConnection bus = QDBusConnection::sessionBus(),
                      QObject* parent = nullptr);
  ~DesktopScreenSource() override;

  // The restore tokens' file beside the program's other stores.
  static std::filesystem::path defaultTokenFile();

  void queryOffer(std::function<void(std::expected<Offer, Error>)> done);
  // The stream of a source of `sourceType` (ScreenCastPortal::Monitor or
  // Window): the open one, or a new choice (the desktop's chooser, unless it
  // remembers the last one). The picture's cursor comes as metadata where
  // the portal offers that, else drawn in by the desktop.
  void open(unsigned sourceType, std::function<void(std::expected<capture::DesktopSource, Error>)> done);
  // The open stream of `sourceType`, if any and still running.
  std::optional<capture::DesktopSource> current(unsigned sourceType) const;
  // Whether a choice of `sourceType` is remembered (no chooser needed).
  bool remembers(unsigned sourceType) const;
  // Whether the desktop is being asked for a source (its chooser may be up).
  bool choosing() const { return opening_; }
  void close();

 signals:
  // The open stream ended by itself (the desktop stopped sharing, the
  // PipeWire server went away); `reason` says which.
  void ended(const QString& reason);

 private:
  std::optional<QString> token(unsigned sourceType) const;
  void keepToken(unsigned sourceType, const QString& token);
  void forgetToken(unsigned sourceType);

  std::filesystem::path tokenFile_;
  capture::ScreenCastPortal portal_;
  std::optional<Offer> offer_;
  std::optional<capture::DesktopSource> open_;
  unsigned openType_ = 0;
  bool opening_ = false;
  std::vector<std::function<void(std::expected<capture::DesktopSource, Error>)>> waiting_;
  log::Logger log_{"ScreenCaptureSession"};
};

}  // namespace pelorin::recording
