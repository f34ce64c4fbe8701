#include "HTTPServer.h"

#include <QFile>
#include <QHostAddress>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "JsonText.h"

// The page lives in a static library: its resource must be registered by hand.
static void registerControlPage() { Q_INIT_RESOURCE(ControlPage); }

namespace pelorin::shell {

namespace {

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    default: return "Error";
  }
}

QByteArray accessControlLines(std::uint16_t port) {
  return "Access-Control-Allow-Origin: http://localhost:" + QByteArray::number(port) +
         "\r\n"
         "Access-Control-Allow-Headers: Authorization, Content-Type\r\n"
         "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n";
}

// Strict UTF-8: a request with bytes that are not UTF-8 reads as no text.
QString decodeRequest(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  return decoder.hasError() ? QString() : text;
}

}  // namespace

namespace {
const ControlSettings* sharedSettings = nullptr;
}  // namespace

void HTTPServer::setSharedSettings(const ControlSettings* settings) { sharedSettings = settings; }

HTTPServer::HTTPServer(QObject* parent, std::uint16_t port) : QObject(parent), port_(port) {
  setSettings(sharedSettings);
}

HTTPServer::~HTTPServer() {
  stopServer();
  for (QTcpSocket* socket : connections_) delete socket;
}

void HTTPServer::setSettings(const ControlSettings* settings) {
  settings_ = settings ? settings : &defaultSettings_;
}

void HTTPServer::configure(QObject* engine) {
  audioEngine_ = engine;
  if (settings_->apiEnabled()) startServer();
}

bool HTTPServer::startServer() {
  // Qt's listener sets address reuse (so a restart binds at once) and never
  // port sharing, so no other program can bind the port beside us.
  auto v4 = std::make_unique<QTcpServer>();
  if (!v4->listen(QHostAddress::LocalHost, port_)) {
    std::printf("HTTP Server error: %s\n", qPrintable(v4->errorString()));
    std::fflush(stdout);
    setRunning(false);
    return false;
  }
  if (port_ == 0) port_ = v4->serverPort();  // tests let the system choose
  listeners_.push_back(std::move(v4));
  auto v6 = std::make_unique<QTcpServer>();
  if (v6->listen(QHostAddress::LocalHostIPv6, port_)) {
    listeners_.push_back(std::move(v6));
  } else if (v6->serverError() == QAbstractSocket::AddressInUseError) {
    // Another program holds the IPv6 side of our port.
    std::printf("HTTP Server error: %s\n", qPrintable(v6->errorString()));
    std::fflush(stdout);
    stopServer();
    return false;
  }  // else the machine has no IPv6 loopback: IPv4 alone
  for (auto& listener : listeners_) {
    QTcpServer* l = listener.get();
    connect(l, &QTcpServer::newConnection, this, [this, l] { acceptConnections(l); });
  }
  setRunning(true);
  return true;
}

void HTTPServer::stopServer() {
  // Connections already accepted finish on their own.
  listeners_.clear();
  setRunning(false);
}

void HTTPServer::setRunning(bool running) {
  if (isRunning_ == running) return;
  isRunning_ = running;
  emit isRunningChanged();
}

void HTTPServer::acceptConnections(QTcpServer* listener) {
  while (QTcpSocket* socket = listener->nextPendingConnection()) {
    if (static_cast<int>(connections_.size()) >= maxOpenConnections_) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    connections_.push_back(socket);
    socket->setParent(nullptr);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { receive(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { closeConnection(socket); });
    // One deadline for the whole connection: a silent client, or one that
    // never reads its answer, is dropped.
    QTimer::singleShot(receiveTimeoutMs_, socket, [this, socket] { closeConnection(socket); });
  }
}

void HTTPServer::receive(QTcpSocket* socket) {
  // One read per connection; whatever the client sends later is never read.
  disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
  const QByteArray bytes = socket->read(kMaxRequestBytes);
  if (bytes.isEmpty()) {
    closeConnection(socket);
    return;
  }
  socket->write(handleRequest(decodeRequest(bytes)));
  socket->disconnectFromHost();  // once the answer is out
}

void HTTPServer::closeConnection(QTcpSocket* socket) {
  const auto it = std::find(connections_.begin(), connections_.end(), socket);
  if (it == connections_.end()) return;
  connections_.erase(it);
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
}

QByteArray HTTPServer::handleRequest(const QString& request) const {
  const QStringList lines = request.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  if (lines.isEmpty()) return makeResponse(400, jsonError("Invalid request"));
  const QStringList parts = lines.first().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (parts.size() < 2) return makeResponse(400, jsonError("Invalid request"));
  const QString& method = parts[0];
  const QString& path = parts[1];

  if (method == QLatin1String("OPTIONS")) return preflightResponse();
  if (path == QLatin1String("/") || path == QLatin1String("/control")) return controlPage();
  if (!path.startsWith(QLatin1String("/api/"))) return makeResponse(404, jsonError("Not found"));

  const auto token = bearerToken(lines);
  if (!token || !tokensMatch(*token, settings_->apiToken()))
    return makeResponse(401, jsonError("Unauthorized: invalid or missing token"));
  std::optional<QString> body;
  const auto bodyStart = request.indexOf(QStringLiteral("\r\n\r\n"));
  if (bodyStart >= 0 && bodyStart + 4 < request.size()) body = request.mid(bodyStart + 4);
  if (!routes_) return makeResponse(404, jsonError("Not found: " + path));
  return routes_(method, path, body);
}

std::optional<QString> HTTPServer::bearerToken(const QStringList& lines) {
  for (const QString& line : lines) {
    if (!line.startsWith(QLatin1String("authorization:"), Qt::CaseInsensitive)) continue;
    const QString value = line.mid(14).trimmed();
    if (value.startsWith(QLatin1String("bearer "), Qt::CaseInsensitive)) return value.mid(7).trimmed();
  }
  return std::nullopt;
}

bool HTTPServer::tokensMatch(const QString& given, const QString& expected) {
  // An unset token opens nothing, not even to an empty bearer token.
  if (expected.isEmpty()) return false;
  const QByteArray a = given.toUtf8();
  const QByteArray b = expected.toUtf8();
  unsigned difference = a.size() == b.size() ? 0u : 1u;
  for (qsizetype i = 0; i < b.size(); ++i)
    difference |= static_cast<unsigned char>(i < a.size() ? a[i] : 0) ^ static_cast<unsigned char>(b[i]);
  return difference == 0;
}

QByteArray HTTPServer::makeResponse(int status, const QByteArray& body) const {
  return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) +
         "\r\n"
         "Content-Type: application/json\r\n" +
         accessControlLines(port_) + "Content-Length: " + QByteArray::number(body.size()) +
         "\r\n"
         "Connection: close\r\n"
         "\r\n" +
         body;
}

QByteArray HTTPServer::htmlResponse(const QByteArray& page) {
  return "HTTP/1.1 200 OK\r\n"
         "Content-Type: text/html; charset=utf-8\r\n"
         "Content-Length: " +
         QByteArray::number(page.size()) +
         "\r\n"
         "Connection: close\r\n"
         "\r\n" +
         page;
}

QByteArray HTTPServer::preflightResponse() const {
  return "HTTP/1.1 204 No Content\r\n" + accessControlLines(port_) +
         "Access-Control-Max-Age: 86400\r\n"
         "Content-Length: 0\r\n"
         "Connection: close\r\n"
         "\r\n";
}

QByteArray HTTPServer::controlPage() const {
  static const QByteArray page = [] {
    registerControlPage();
    QFile file(QStringLiteral(":/pelorin/control/ControlPage.html"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }();
  QByteArray filled = page;
  filled.replace("{{PORT}}", QByteArray::number(port_));
  return htmlResponse(filled);
}

}  // namespace pelorin::shell
