#pragma once
// The local control server: plain HTTP/1.1 on the loopback interface (IPv4
// and IPv6), one request per connection, one response, then the connection
// closes. Paths under "/api/" need the settings' token as a bearer token and
// go to the route table; "/" and "/control" serve the control page.
//
// Everything runs on the main thread's event loop with non-blocking sockets,
// so the routes touch the engine where every other user of it does and a
// slow client never holds the program. Request texts and tokens are never
// logged.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ControlSettings.h"

class QTcpServer;
class QTcpSocket;

namespace pelorin::shell {

class HTTPServer : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
  Q_PROPERTY(quint16 port READ port CONSTANT)

 public:
  static constexpr std::uint16_t kDefaultPort = 33773;
  static constexpr int kMaxRequestBytes = 65536;
  // A connection still open after this long is dropped (a client that
  // sends nothing, or never takes its answer).
  static constexpr int kReceiveTimeoutMs = 5000;
  // Connections beyond this many open at once are closed at once.
  static constexpr int kMaxOpenConnections = 64;

  // Answers one authorised API request: method, path, optional body text.
  using RouteTable = std::function<QByteArray(const QString&, const QString&, const std::optional<QString>&)>;

  explicit HTTPServer(QObject* parent = nullptr, std::uint16_t port = kDefaultPort);
  ~HTTPServer() override;

  std::uint16_t port() const { return port_; }
  bool isRunning() const { return isRunning_; }
  QObject* audioEngine() const { return audioEngine_.data(); }
  int openConnections() const { return static_cast<int>(connections_.size()); }

  // The settings the server reads its switch and token from (not owned).
  // New servers take the program's shared settings; without them, settings
  // in memory with the API off and no token.
  void setSettings(const ControlSettings* settings);
  static void setSharedSettings(const ControlSettings* settings);
  void setRouteTable(RouteTable routes) { routes_ = std::move(routes); }
  void setLimits(int receiveTimeoutMs, int maxOpenConnections) {
    receiveTimeoutMs_ = receiveTimeoutMs;
    maxOpenConnections_ = maxOpenConnections;
  }

  // Keeps the engine weakly and starts the server when the settings say so.
  void configure(QObject* engine);
  bool startServer();
  void stopServer();

  // The router: the whole request text in, the whole response text out.
  QByteArray handleRequest(const QString& request) const;
  QByteArray controlPage() const;

  QByteArray makeResponse(int status, const QByteArray& body) const;
  static QByteArray htmlResponse(const QByteArray& page);
  QByteArray preflightResponse() const;
  static std::optional<QString> bearerToken(const QStringList& lines);
  // Equal texts, compared in time that does not depend on where they differ.
  static bool tokensMatch(const QString& given, const QString& expected);

 signals:
  void isRunningChanged();

 private:
  void setRunning(bool running);
  void acceptConnections(QTcpServer* listener);
  void receive(QTcpSocket* socket);
  void closeConnection(QTcpSocket* socket);

  std::uint16_t port_;
  bool isRunning_ = false;
  QPointer<QObject> audioEngine_;
  MemoryControlSettings defaultSettings_;
  const ControlSettings* settings_ = &defaultSettings_;
  RouteTable routes_;
  int receiveTimeoutMs_ = kReceiveTimeoutMs;
  int maxOpenConnections_ = kMaxOpenConnections;
  std::vector<std::unique_ptr<QTcpServer>> listeners_;
  std::vector<QTcpSocket*> connections_;
};

}  // namespace pelorin::shell
