#pragma once
// The control panel's API module as its view reads it: the switch that turns
// the control server on and off (the persisted API setting), the server's
// running state for the LED, the address to reach it, the start of the token
// and the copy and regenerate actions.
#include <QObject>
#include <QString>
#include <functional>

#include "ControlSettings.h"
#include "HTTPServer.h"

namespace pelorin::shell {

class ApiModuleModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool apiEnabled READ apiEnabled WRITE setApiEnabled NOTIFY apiEnabledChanged)
  Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
  Q_PROPERTY(QString addressText READ addressText NOTIFY addressChanged)
  Q_PROPERTY(QString tokenPreview READ tokenPreview NOTIFY tokenChanged)

 public:
  // Puts a text on the general pasteboard, replacing what was there.
  using Pasteboard = std::function<void(const QString&)>;

  ApiModuleModel(ControlSettings& settings, HTTPServer& server, Pasteboard pasteboard = systemPasteboard(),
                 QObject* parent = nullptr);

  bool apiEnabled() const { return settings_.apiEnabled(); }
  // The switch: stores the setting, then restarts the server (on) or stops it (off).
  void setApiEnabled(bool enabled);
  bool isRunning() const { return server_.isRunning(); }
  // "localhost:" and the port.
  QString addressText() const;
  // The token's first eight characters and an ellipsis (the ellipsis alone
  // until the token is known).
  QString tokenPreview() const;

  // Nothing is copied until the token is known.
  Q_INVOKABLE void copyToken() const;
  // A fresh random token; the server refuses the old one from the next request.
  Q_INVOKABLE void regenerateToken();

  static Pasteboard systemPasteboard();

 signals:
  void apiEnabledChanged();
  void isRunningChanged();
  void tokenChanged();
  void addressChanged();

 private:
  ControlSettings& settings_;
  HTTPServer& server_;
  Pasteboard pasteboard_;
};

}  // namespace pelorin::shell
