/*
 * Accepts HTTP requests through a RequestListener driven by the Qt event loop and answers them
 * with the control page, an error or the route table's JSON. configure() stores the engine and may
 * call startServer(), which waits for the token if necessary, then creates the listener once and
 * binds the port. Socket activity and the deadline timer both lead to serviceSockets(), from which
 * complete requests reach handleRequest(). That function checks the request line, the path and the
 * token, in that order, before a route runs. Port, settings and routes are shared state read anew
 * for each request.
 */
#include "HTTPServer.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "JsonText.h"

// The page lives in a static library: its resource must be registered by hand.
static void registerControlPage() { Q_INIT_RESOURCE(ControlPage); }

namespace pelorin::shell {

namespace {

// Covers the statuses sent through makeResponse; the 204 of the preflight answer is written out
// there. A new status needs a case here or it reads "Error".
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
  // The stateless flag makes a sequence cut off at the end count as an error too. The empty text
  // returned then has no lines, so handleRequest answers 400.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  return decoder.hasError() ? QString() : text;
}

}  // namespace

namespace {
const ControlSettings* sharedSettings = nullptr;
}  // namespace

// Only servers constructed afterwards pick this up; existing ones keep their settings. The pointer
// is not owned and must stay valid as long as a server uses it.
void HTTPServer::setSharedSettings(const ControlSettings* settings) { sharedSettings = settings; }

HTTPServer::HTTPServer(QObject* parent, std::uint16_t port) : QObject(parent), port_(port) {
  setSettings(sharedSettings);
  deadline_.setSingleShot(true);
  deadline_.setTimerType(Qt::PreciseTimer);
  connect(&deadline_, &QTimer::timeout, this, &HTTPServer::serviceSockets);
}

// The notifier watches a descriptor that belongs to the listener, so it has to go first; otherwise
// it would briefly watch a closed descriptor.
HTTPServer::~HTTPServer() {
  ready_.reset();
  listener_.reset();  // closes every socket
}

void HTTPServer::setSettings(const ControlSettings* settings) {
  settings_ = settings ? settings : &defaultSettings_;
}

void HTTPServer::configure(QObject* engine) {
  audioEngine_ = engine;
  if (settings_->apiEnabled()) startServer();
}

bool HTTPServer::startServer() {
  if (!settings_->tokenKnown()) {
    // Listening with a token that may still change would answer 401 to the
    // token its store holds: the server starts once the token is known.
    if (!awaitingToken_) {
      // The flag keeps repeated start calls from queueing more callbacks, and stopServer() clears
      // it to cancel the wait. The callback clears it before starting, so that a later start can
      // wait again.
      awaitingToken_ = true;
      settings_->whenTokenKnown(this, [this] {
        if (!awaitingToken_) return;  // stopped meanwhile
        awaitingToken_ = false;
        startServer();
      });
    }
    return false;
  }
  awaitingToken_ = false;
  // The listener is made on the first start and kept across stops, which is why limits set later
  // have no effect. The size limit is overwritten here whatever setLimits was given.
  if (!listener_) {
    limits_.maxRequestBytes = kMaxRequestBytes;
    listener_ = std::make_unique<RequestListener>(
        [this](std::string request) {
          const QByteArray response = handleRequest(decodeRequest(QByteArray::fromStdString(request)));
          return std::string(response.constData(), static_cast<std::size_t>(response.size()));
        },
        limits_,
        [this] { return makeResponse(400, jsonError("Invalid request")).toStdString(); });
    // One descriptor stands for the listener's sockets, so a single notifier is enough and it
    // stays connected when the server is stopped and started again.
    ready_ = std::make_unique<QSocketNotifier>(listener_->descriptor(), QSocketNotifier::Read);
    connect(ready_.get(), &QSocketNotifier::activated, this, &HTTPServer::serviceSockets);
  }
  const auto bound = listener_->listen(port_);
  if (!bound) {
    std::printf("HTTP Server error: %s\n", bound.error().c_str());
    std::fflush(stdout);
    setRunning(false);
    return false;
  }
  // The chosen port replaces the 0, so response headers and the control page name the real one,
  // and a later restart asks for that same port.
  if (port_ == 0) {  // tests let the system choose
    port_ = *bound;
    emit portChanged();
  }
  setRunning(true);
  return true;
}

void HTTPServer::stopServer() {
  awaitingToken_ = false;
  // Connections already accepted finish on their own.
  if (listener_) listener_->stopListening();
  setRunning(false);
}

void HTTPServer::setRunning(bool running) {
  if (isRunning_ == running) return;
  isRunning_ = running;
  emit isRunningChanged();
}

// The single-shot timer is set again after each pass, since processing may have added or removed
// deadlines. With none left it is stopped, and only socket activity wakes the server.
void HTTPServer::serviceSockets() {
  listener_->process();
  const auto next = listener_->nextDeadline();
  if (!next) {
    deadline_.stop();
    return;
  }
  // Rounded up so that the timer does not fire before the deadline: 2.3 ms becomes 3 ms, where 2
  // would wake the server with nothing yet due. A deadline already past gives 0.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - RequestListener::Clock::now());
  deadline_.start(static_cast<int>(std::max<std::int64_t>(0, wait.count())));
}

QByteArray HTTPServer::handleRequest(const QString& request) const {
  const QStringList lines = request.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  if (lines.isEmpty()) return makeResponse(400, jsonError("Invalid request"));
  // "GET /api/volume HTTP/1.1" gives three parts, of which only the first two are needed. A query
  // string stays part of the path, so "/control?x" does not match the page.
  const QStringList parts = lines.first().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (parts.size() < 2) return makeResponse(400, jsonError("Invalid request"));
  const QString& method = parts[0];
  const QString& path = parts[1];

  // Browsers send a preflight without the Authorization header, so it has to be answered before
  // the token check. The control page also comes before it, as a browser opening an address sends
  // no token.
  if (method == QLatin1String("OPTIONS")) return preflightResponse();
  if (path == QLatin1String("/") || path == QLatin1String("/control")) return controlPage();
  if (!path.startsWith(QLatin1String("/api/"))) return makeResponse(404, jsonError("Not found"));

  const auto token = bearerToken(lines);
  if (!token || !tokensMatch(*token, settings_->apiToken()))
    return makeResponse(401, jsonError("Unauthorized: invalid or missing token"));
  std::optional<QString> body;
  const auto bodyStart = request.indexOf(QStringLiteral("\r\n\r\n"));
  // The 4 skips the blank line's two line ends. A request that stops right there leaves the body
  // absent, not empty, which is what the routes test for.
  if (bodyStart >= 0 && bodyStart + 4 < request.size()) body = request.mid(bodyStart + 4);
  if (!routes_) return makeResponse(404, jsonError("Not found: " + path));
  return routes_(method, path, body);
}

// The name and the scheme match in any case; 14 and 7 are the lengths of "authorization:" and
// "bearer ". A line with another scheme is passed over. "Authorization: Bearer" with nothing after
// it is trimmed to "Bearer", lacks the space and yields no token.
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
  // Differences are gathered with OR and judged at the end, so the loop runs over the whole
  // expected token even after a mismatch. A shorter text is padded with zeros, and the length test
  // alone already marks it unequal.
  unsigned difference = a.size() == b.size() ? 0u : 1u;
  for (qsizetype i = 0; i < b.size(); ++i)
    difference |= static_cast<unsigned char>(i < a.size() ? a[i] : 0) ^ static_cast<unsigned char>(b[i]);
  return difference == 0;
}

// The body is measured in bytes, not characters, as Content-Length requires; JSON with non-ASCII
// names would otherwise be cut short by the client.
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
  // The resource is registered and read on the first call only, and registration must come before
  // the file is opened. If opening fails, the empty page is what later calls get too.
  static const QByteArray page = [] {
    registerControlPage();
    QFile file(QStringLiteral(":/pelorin/control/ControlPage.html"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }();
  // The port is filled into a copy, because the cached page is shared by all servers in the
  // process and each may have its own port.
  QByteArray filled = page;
  filled.replace("{{PORT}}", QByteArray::number(port_));
  return htmlResponse(filled);
}

}  // namespace pelorin::shell
