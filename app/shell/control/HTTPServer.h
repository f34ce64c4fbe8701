#pragma once
// The local control server: plain HTTP/1.1 on the loopback interface (IPv4
// and IPv6), one request per connection, one response, then the connection
// closes. Paths under "/api/" need the settings' token as a bearer token and
// go to the route table; "/" and "/control" serve the control page.
//
// The sockets (RequestListener) are non-blocking and worked through from the
// event loop of the thread the server belongs to (the main thread in the
// program), so the routes touch the engine where every other user of it
// does, and no client can hold that thread: each request is read whole (its
// head and the body its Content-Length declares) before it is routed, and
// what slow, silent or endlessly sending clients can hold is bounded. A head
// that has not ended by its deadline is answered 400 "Invalid request".
// Request texts and tokens are never logged.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ControlSettings.h"
#include "RequestListener.h"

namespace pelorin::shell {

class HTTPServer : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
  Q_PROPERTY(quint16 port READ port NOTIFY portChanged)

 public:
  static constexpr std::uint16_t kDefaultPort = 33773;
  static constexpr int kMaxRequestBytes = 65536;

  // Answers one authorised API request: method, path, optional body text.
  using RouteTable = std::function<QByteArray(const QString&, const QString&, const std::optional<QString>&)>;

  explicit HTTPServer(QObject* parent = nullptr, std::uint16_t port = kDefaultPort);
  ~HTTPServer() override;

  std::uint16_t port() const { return port_; }
  bool isRunning() const { return isRunning_; }
  QObject* audioEngine() const { return audioEngine_.data(); }
  int openConnections() const { return listener_ ? static_cast<int>(listener_->openConnections()) : 0; }

  // The settings the server reads its switch and token from (not owned).
  // New servers take the program's shared settings; without them, settings
  // in memory with the API off and no token.
  void setSettings(const ControlSettings* settings);
  static void setSharedSettings(const ControlSettings* settings);
  void setRouteTable(RouteTable routes) { routes_ = std::move(routes); }
  // Deadlines and the connection cap; they take effect when the server is
  // first started (the size limit is always kMaxRequestBytes).
  void setLimits(RequestListener::Limits limits) { limits_ = limits; }

  // Keeps the engine weakly and starts the server when the settings say so.
  void configure(QObject* engine);
  // Listens; false when the port cannot be had, or when the token is not
  // known yet (the server then starts once it is, unless stopped first).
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
  // Only when a server made with port 0 learns the port the system chose.
  void portChanged();

 private:
  void setRunning(bool running);
  // Lets the sockets do what they can, then waits for their next deadline.
  void serviceSockets();

  std::uint16_t port_;
  bool isRunning_ = false;
  bool awaitingToken_ = false;
  QPointer<QObject> audioEngine_;
  MemoryControlSettings defaultSettings_;
  const ControlSettings* settings_ = &defaultSettings_;
  RouteTable routes_;
  RequestListener::Limits limits_;
  std::unique_ptr<RequestListener> listener_;
  std::unique_ptr<QSocketNotifier> ready_;
  QTimer deadline_;
};

}  // namespace pelorin::shell
