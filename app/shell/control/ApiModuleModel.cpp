#include "ApiModuleModel.h"

#include <QClipboard>
#include <QGuiApplication>

#include "core/Uuid.h"

namespace pelorin::shell {

ApiModuleModel::ApiModuleModel(ControlSettings& settings, HTTPServer& server, Pasteboard pasteboard, QObject* parent)
    : QObject(parent), settings_(settings), server_(server), pasteboard_(std::move(pasteboard)) {
  connect(&server_, &HTTPServer::isRunningChanged, this, &ApiModuleModel::isRunningChanged);
  connect(&server_, &HTTPServer::portChanged, this, &ApiModuleModel::addressChanged);
  // The token may become known after the module is shown.
  settings_.whenTokenKnown(this, [this] { emit tokenChanged(); });
}

void ApiModuleModel::setApiEnabled(bool enabled) {
  settings_.setApiEnabled(enabled);
  emit apiEnabledChanged();
  // Switching on always begins from a stopped listener.
  server_.stopServer();
  if (enabled) server_.startServer();
}

QString ApiModuleModel::addressText() const { return QStringLiteral("localhost:%1").arg(server_.port()); }

QString ApiModuleModel::tokenPreview() const {
  if (!settings_.tokenKnown()) return QString(QChar(0x2026));
  return settings_.apiToken().left(8) + QChar(0x2026);
}

void ApiModuleModel::copyToken() const {
  // A token not known yet may still be replaced by the one its store holds.
  if (pasteboard_ && settings_.tokenKnown()) pasteboard_(settings_.apiToken());
}

void ApiModuleModel::regenerateToken() {
  settings_.setApiToken(QString::fromStdString(Uuid::generate().toString()));
  emit tokenChanged();
}

ApiModuleModel::Pasteboard ApiModuleModel::systemPasteboard() {
  return [](const QString& text) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
  };
}

}  // namespace pelorin::shell
