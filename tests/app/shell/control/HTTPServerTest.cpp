// The control server over real loopback sockets: response framing, the
// router's rules, the bearer token, requests whose body comes later, and a
// crowd of silent, slow or simultaneous clients that must not keep it from
// answering. The routes here only echo what reached them; the real routes
// have their own test.
#include "HTTPServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkInterface>
#include <QTimer>
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "LateTokenSettings.h"
#include "LoopbackCrowd.h"
#include "LoopbackPushers.h"
#include "RawClient.h"
#include "support/QtTestMain.h"

namespace pelorin::shell {
namespace {

using testing::connectTo;
using testing::roundTrip;
using testing::receiveAll;
using testing::sendAll;
using testing::whileServing;

using Clock = std::chrono::steady_clock;
// The letters are upper case and the text is 36 characters long; the router cases rely on both,
// one lower-casing it and another keeping its first 35 characters.
constexpr const char* kToken = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";

// Returns the header line with its own line end, so a request needs one more "\r\n" after it to
// close the head.
std::string auth(const std::string& token = kToken) { return "Authorization: Bearer " + token + "\r\n"; }

// Each test gets a running server whose single route echoes method, path and body, so an answer
// shows exactly what passed the router. The server lives on the test's thread and answers only
// while that thread turns the event loop, hence the clients run through whileServing or spinUntil.
class HTTPServerTest : public ::testing::Test {
 protected:
  // Port 0 lets the system pick a free port, so the tests don't depend on a fixed one.
  HTTPServerTest() : server(nullptr, 0) {
    settings.token = kToken;
    // The settings go in before the start, because a server that doesn't know its token refuses to
    // listen.
    server.setSettings(&settings);
    // An absent body echoes as "none" and a present one in brackets, so an empty body, "[]", can't
    // be mistaken for no body at all.
    server.setRouteTable([this](const QString& method, const QString& path, const std::optional<QString>& body) {
      const QString echo = method + " " + path + " " + (body ? "[" + *body + "]" : QStringLiteral("none"));
      return server.makeResponse(200, QByteArray("ROUTED ") + echo.toUtf8());
    });
    EXPECT_TRUE(server.startServer());
    // The number exists only after the start; before that port() is 0.
    port = server.port();
  }

  // Builds the whole expected answer, compared byte for byte, so a change in the order or spelling
  // of a header fails the tests. The port is part of the allowed origin, which makes this usable
  // only once the server has started.
  std::string json(int status, const char* reason, const std::string& body) const {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\n"
           "Content-Type: application/json\r\n"
           "Access-Control-Allow-Origin: http://localhost:" +
           std::to_string(port) +
           "\r\n"
           "Access-Control-Allow-Headers: Authorization, Content-Type\r\n"
           "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  }

  // Declared before the server, which is given its address: members are destroyed in reverse
  // order, so the settings outlive the server.
  MemoryControlSettings settings;
  HTTPServer server;
  std::uint16_t port = 0;
};

TEST_F(HTTPServerTest, JsonResponsesAreFramedLineByLineWithTheBodyLengthInUtf8Bytes) {
  const std::string body = "{\"name\":\"Sala pequeña · ü\"}";  // 27 characters in 30 bytes
  const std::string framed = server.makeResponse(200, QByteArray::fromStdString(body)).toStdString();
  EXPECT_EQ(framed, json(200, "OK", body));
  // json() works the length out from the same string, so the literal 30 is an independent check:
  // ñ, · and ü take two bytes each, and a count of characters would give 27.
  EXPECT_NE(framed.find("\r\nContent-Length: 30\r\n"), std::string::npos) << framed;
  const std::pair<int, const char*> reasons[] = {{400, "Bad Request"}, {401, "Unauthorized"}, {404, "Not Found"},
                                                 {500, "Error"}};
  for (const auto& [status, reason] : reasons)
    EXPECT_EQ(server.makeResponse(status, "{}").toStdString(), json(status, reason, "{}"));
}

// A browser sends its preflight without the Authorization header, so a 401 here would block the
// real request that follows. The 86400 seconds let it keep the answer for a day.
TEST_F(HTTPServerTest, OptionsAnswersThePreflightForAnyPathWithoutAToken) {
  const std::string preflight = "HTTP/1.1 204 No Content\r\nAccess-Control-Allow-Origin: http://localhost:" +
                                std::to_string(port) +
                                "\r\n"
                                "Access-Control-Allow-Headers: Authorization, Content-Type\r\n"
                                "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
                                "Access-Control-Max-Age: 86400\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  EXPECT_EQ(roundTrip(port, "OPTIONS /api/volume HTTP/1.1\r\nHost: localhost\r\n\r\n"), preflight);
  // The same answer for a path that is neither a page nor under /api/, and without a Host header:
  // OPTIONS is settled before the path is looked at.
  EXPECT_EQ(roundTrip(port, "OPTIONS /anything HTTP/1.1\r\n\r\n"), preflight);
}

TEST_F(HTTPServerTest, ServesTheControlPageAtRootAndControlForAnyMethod) {
  for (const char* request : {"GET /control HTTP/1.1\r\n\r\n", "POST / HTTP/1.1\r\n\r\n"}) {
    const std::string answer = roundTrip(port, request);
    const auto headerEnd = answer.find("\r\n\r\n");
    ASSERT_NE(headerEnd, std::string::npos) << request;
    // The 4 skips the "\r\n\r\n" itself; the head compared below keeps it, so head and page
    // together make up the whole answer.
    const std::string page = answer.substr(headerEnd + 4);
    // The length is taken from the page as received, so the header must agree with the bytes that
    // really came. Unlike the JSON answers, the page carries no Access-Control headers.
    EXPECT_EQ(answer.substr(0, headerEnd + 4), "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                                               "Content-Length: " +
                                                   std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n");
    EXPECT_NE(page.find("<title>Pelorin - Control remoto</title>"), std::string::npos);
    // The page must hold the port really bound, not the 0 the server was built with, and no
    // placeholder may be left over.
    EXPECT_NE(page.find("\"http://localhost:" + std::to_string(port) + "\""), std::string::npos);
    EXPECT_EQ(page.find("{{PORT}}"), std::string::npos);
  }
}

// Fixes the order of the rules: an unreadable request is 400 even on an api path without a token,
// a path outside /api/ is 404 with or without one, and only what lies under /api/ can be 401.
TEST_F(HTTPServerTest, RouterTable) {
  const std::string notFound = "{\"error\":\"Not found\"}";
  const std::string invalid = "{\"error\":\"Invalid request\"}";
  const std::string unauthorized = "{\"error\":\"Unauthorized: invalid or missing token\"}";
  struct Case {
    const char* name;
    std::string request;
    int status;
    const char* reason;
    // Left empty for the 200 cases, whose body comes from the echo route and is filled in by the
    // loop below.
    std::string body;
  };
  // Among the cases, a Basic header doesn't end the search for a Bearer one after it, and the
  // scheme ignores case while the token doesn't. With bare line feeds the request line is still
  // understood, so the answer is 401 and not 400: only the token goes unrecognised. The bytes 0xff
  // and 0xfe can't occur in UTF-8.
  const Case cases[] = {
      {"authorised api path", "GET /api/volume HTTP/1.1\r\n" + auth() + "\r\n", 200, "OK", ""},
      {"control with a trailing slash", "GET /control/ HTTP/1.1\r\n\r\n", 404, "Not Found", notFound},
      {"other path", "GET /favicon.ico HTTP/1.1\r\n\r\n", 404, "Not Found", notFound},
      {"api without its slash", "GET /api HTTP/1.1\r\n" + auth() + "\r\n", 404, "Not Found", notFound},
      {"api root without token", "GET /api/ HTTP/1.1\r\n\r\n", 401, "Unauthorized", unauthorized},
      {"lower-case scheme and spaces", "GET /api/volume HTTP/1.1\r\nauthorization:   bearer    " +
                                           std::string(kToken) + "   \r\n\r\n",
       200, "OK", ""},
      {"other scheme", "GET /api/volume HTTP/1.1\r\nAuthorization: Basic " + std::string(kToken) + "\r\n\r\n", 401,
       "Unauthorized", unauthorized},
      {"other scheme then bearer", "GET /api/volume HTTP/1.1\r\nAuthorization: Basic x\r\n" + auth() + "\r\n", 200,
       "OK", ""},
      {"token in other case", "GET /api/volume HTTP/1.1\r\n" + auth(QString(kToken).toLower().toStdString()) + "\r\n",
       401, "Unauthorized", unauthorized},
      {"token with a byte more", "GET /api/volume HTTP/1.1\r\n" + auth(std::string(kToken) + "0") + "\r\n", 401,
       "Unauthorized", unauthorized},
      {"token cut short", "GET /api/volume HTTP/1.1\r\n" + auth(std::string(kToken).substr(0, 35)) + "\r\n", 401,
       "Unauthorized", unauthorized},
      {"bare line feeds", "GET /api/volume HTTP/1.1\n" + std::string("Authorization: Bearer ") + kToken + "\n\n", 401,
       "Unauthorized", unauthorized},
      {"method only", "GET\r\n\r\n", 400, "Bad Request", invalid},
      {"only line ends", "\r\n\r\n\r\n", 400, "Bad Request", invalid},
      {"not UTF-8", "GET /api/volume HTTP/1.1\r\n\xff\xfe\r\n\r\n", 400, "Bad Request", invalid},
  };
  for (const auto& c : cases) {
    const std::string answer = roundTrip(port, c.request);
    const std::string expectedBody =
        c.status == 200 ? "ROUTED GET /api/volume none" : c.body;  // the echo route
    EXPECT_EQ(answer, json(c.status, c.reason, expectedBody)) << c.name;
  }
}

TEST_F(HTTPServerTest, BodyIsWhatFollowsTheFirstBlankLine) {
  // Only the first blank line divides head from body; the second one stays inside the body. The
  // query string reaches the route as part of the path.
  EXPECT_EQ(roundTrip(port, "POST /api/x?q=1 HTTP/1.1\r\n" + auth() + "\r\n{\"a\":1}\r\n\r\nmore"),
            json(200, "OK", "ROUTED POST /api/x?q=1 [{\"a\":1}\r\n\r\nmore]"));
  // With nothing after the blank line the route gets no body, rather than an empty one.
  EXPECT_EQ(roundTrip(port, "POST /api/x HTTP/1.1\r\n" + auth() + "\r\n"), json(200, "OK", "ROUTED POST /api/x none"));

  // A body in a later segment than its head (as many clients send it) is
  // waited for up to its declared length.
  for (const std::string body : {"true", "{\"volume\":0.25}"}) {
    std::string answer;
    whileServing([&] {
      const int fd = connectTo(port);
      sendAll(fd, "POST /api/eq/enabled HTTP/1.1\r\n" + auth() + "Content-Length: " + std::to_string(body.size()) +
                      "\r\n\r\n");
      // Without this wait head and body could arrive in one read, and the test would pass without
      // the server having waited for anything.
      testing::waitUntilTaken(fd);
      sendAll(fd, body);
      answer = receiveAll(fd);
      ::close(fd);
    });
    EXPECT_EQ(answer, json(200, "OK", "ROUTED POST /api/eq/enabled [" + body + "]"));
  }
}

TEST_F(HTTPServerTest, TokenIsReadAfreshAndAnEmptyOneOpensNothing) {
  const std::string request = "GET /api/volume HTTP/1.1\r\n" + auth() + "\r\n";
  EXPECT_NE(roundTrip(port, request).find("200 OK"), std::string::npos);
  // The server isn't told of the change, so the 401 for the same request shows that it looks the
  // token up per request and keeps no copy from the start.
  settings.token = "0A0A0A0A-0000-4000-8000-000000000000";  // regenerated
  EXPECT_NE(roundTrip(port, request).find("401 Unauthorized"), std::string::npos);
  settings.token.clear();
  // With the stored token empty, a Bearer header with an empty value would equal it in a plain
  // comparison; this form and the one without the space must both be refused.
  EXPECT_NE(roundTrip(port, "GET /api/volume HTTP/1.1\r\nAuthorization: Bearer \r\n\r\n").find("401 Unauthorized"),
            std::string::npos);
  EXPECT_NE(roundTrip(port, "GET /api/volume HTTP/1.1\r\nAuthorization: Bearer\r\n\r\n").find("401 Unauthorized"),
            std::string::npos);
  // A request can never carry an empty token; the comparison refuses one all the same.
  EXPECT_FALSE(HTTPServer::tokensMatch("", ""));
  EXPECT_TRUE(HTTPServer::tokensMatch(kToken, kToken));
  // A token that merely begins with the right one doesn't match, so the comparison must take the
  // length into account.
  EXPECT_FALSE(HTTPServer::tokensMatch(QString(kToken) + "0", kToken));
  EXPECT_FALSE(HTTPServer::tokensMatch("", kToken));
}

TEST_F(HTTPServerTest, ListensOnIPv4AndIPv6LoopbackOnly) {
  EXPECT_EQ(roundTrip(port, "GET /api/volume HTTP/1.1\r\n" + auth() + "\r\n", true),
            json(200, "OK", "ROUTED GET /api/volume none"));
  // Nothing answers on the machine's other addresses.
  for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
    // Only IPv4 addresses are tried from outside; on a machine that has none but loopback the loop
    // checks nothing.
    if (address.isLoopback() || address.protocol() != QAbstractSocket::IPv4Protocol) continue;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(address.toIPv4Address());
    // A listener bound to the wildcard address would accept this connection.
    EXPECT_NE(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << address.toString().toStdString();
    ::close(fd);
  }
}

TEST_F(HTTPServerTest, NoOtherSocketCanShareThePort) {
  // This socket asks for both kinds of sharing before it binds, so the refusal below must come
  // from how the server holds the port. A listener that had set SO_REUSEPORT itself could be
  // joined by another socket of the same user, which would then receive part of the connections.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_NE(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  EXPECT_EQ(errno, EADDRINUSE);
  ::close(fd);
}

TEST_F(HTTPServerTest, RestartBindsThePortAgainAtOnceAndStopEndsListening) {
  // A connection leaves the port in TIME_WAIT; address reuse lets the
  // listener bind it again all the same.
  EXPECT_FALSE(roundTrip(port, "GET / HTTP/1.1\r\n\r\n").empty());
  server.stopServer();
  EXPECT_FALSE(server.isRunning());
  // connectTo gives -1 when refused, so the listening socket is really gone and not just marked as
  // stopped.
  EXPECT_EQ(connectTo(port), -1);
  EXPECT_TRUE(server.startServer());
  EXPECT_TRUE(server.isRunning());
  // Sent to the port noted before the stop: the restart must come back on the same number,
  // although the server was built with port 0.
  EXPECT_FALSE(roundTrip(port, "GET / HTTP/1.1\r\n\r\n").empty());
}

TEST_F(HTTPServerTest, PortTakenLeavesTheServerStoppedWithAMessage) {
  // Given the port the fixture's server already holds, so its bind has to fail.
  HTTPServer second(nullptr, port);
  second.setSettings(&settings);
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(second.startServer());
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(second.isRunning());
  // rfind with position 0 can match only at the start, which makes this a "begins with" check.
  EXPECT_EQ(out.rfind("HTTP Server error: ", 0), 0u) << out;
  // What goes to standard output must not reveal the token.
  EXPECT_EQ(out.find(kToken), std::string::npos);
}

// At the cap the oldest silent client gives way to a new one, which is served.
// A server with the control page only, started with `limits`.
struct LimitedServer {
  explicit LimitedServer(RequestListener::Limits limits) : server(nullptr, 0) {
    server.setSettings(&settings);
    // Set before the start, so the limits hold from the first connection on.
    server.setLimits(limits);
    EXPECT_TRUE(server.startServer());
  }
  MemoryControlSettings settings;
  HTTPServer server;
};

TEST(HTTPServerLimits, AtTheCapTheOldestSilentClientGivesWay) {
  RequestListener::Limits limits;
  // Far longer than the test takes, so a silent client that gets closed was closed by the cap and
  // not by its deadline.
  limits.headDeadline = std::chrono::seconds(60);
  limits.maxConnections = 2;
  LimitedServer limited(limits);
  HTTPServer& server = limited.server;
  const std::uint16_t port = server.port();
  int silent[2];
  whileServing([&] {
    // Opened one after the other, which makes silent[0] the older of the two.
    for (int& fd : silent) fd = connectTo(port);
  });
  // A connect succeeds as soon as the system has queued it, before the server has accepted it.
  // Without this wait the third client might not find the server at its cap.
  ASSERT_TRUE(testing::spinUntil([&] { return server.openConnections() == 2; }));
  // Starts as "unset" so that the empty string expected later proves a read that ended without
  // data, not a read that never ran.
  std::string first = "unset", third;
  whileServing([&] {
    const int fd = connectTo(port);
    // Returns only when the server closes the connection, so the request below goes out after the
    // older client has given way.
    first = receiveAll(silent[0]);  // closed when the third came
    sendAll(fd, "GET / HTTP/1.1\r\n\r\n");
    third = receiveAll(fd);
    ::close(fd);
  });
  EXPECT_EQ(first, "");
  EXPECT_NE(third.find("200 OK"), std::string::npos);
  EXPECT_EQ(server.openConnections(), 1);  // the younger silent one stays
  for (const int fd : silent) ::close(fd);
}

// A head that has not ended by the head deadline is answered as an invalid
// request; a client that sent nothing is closed unanswered.
TEST(HTTPServerLimits, AHeadThatNeverEndsIsAnsweredInvalidAtTheHeadDeadline) {
  RequestListener::Limits limits;
  limits.headDeadline = std::chrono::milliseconds(300);
  LimitedServer limited(limits);
  HTTPServer& server = limited.server;
  const std::string invalid = "{\"error\":\"Invalid request\"}";
  // `answered` separates a client that sent part of a head, which is owed a 400, from one that
  // sent nothing and sees only the close.
  const struct {
    const char* name;
    std::string sent;
    bool answered;
  } cases[] = {
      {"method without a line end", "GET", true},
      {"head without its blank line", "GET / HTTP/1.1\r\nHost: localhost\r\n", true},
      {"header cut short", "GET /api/volume HTTP/1.1\r\nHost:", true},
      {"nothing sent", "", false},
  };
  for (const auto& c : cases) {
    std::string said = "unset";
    whileServing([&] {
      const int fd = connectTo(server.port());
      sendAll(fd, c.sent);
      said = receiveAll(fd);
      ::close(fd);
    });
    if (c.answered) {
      EXPECT_EQ(said.rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u) << c.name << ": " << said;
      EXPECT_TRUE(said.ends_with("\r\n\r\n" + invalid)) << c.name << ": " << said;
    } else {
      EXPECT_EQ(said, "") << c.name;
    }
  }
  // The client can see its connection close before the server has dropped it from the count, hence
  // a wait and not a single look.
  EXPECT_TRUE(testing::spinUntil([&] { return server.openConnections() == 0; }));
}

// 400 connections that send nothing and 30 that send a byte a second, all
// reopened as soon as the server closes them: a probe every 100 ms is still
// answered, every time.
TEST_F(HTTPServerTest, ACrowdOfSilentAndSlowClientsDoesNotKeepProbesWaiting) {
  // Both ends of a connection belong to this process: 430 clients take about 860 descriptors, to
  // which probes and reopened connections add, close to the common soft limit of 1024.
  testing::raiseDescriptorLimit(2000);
  testing::LoopbackCrowd crowd(port, 400, 30);

  constexpr int kProbes = 30;
  // The probe thread writes these and the test reads them only after the join, so they need no
  // lock.
  std::vector<std::string> answers(kProbes);
  std::vector<double> seconds(kProbes);
  std::atomic<bool> probed{false};
  std::thread probes([&] {
    const auto start = Clock::now() + std::chrono::milliseconds(500);  // the crowd first
    for (int i = 0; i < kProbes; ++i) {
      // Timed from a fixed start, so a slow probe doesn't push the later ones back: probe 29 is
      // due 2.9 s after the first, whatever came between.
      std::this_thread::sleep_until(start + i * std::chrono::milliseconds(100));
      const auto sent = Clock::now();
      const int fd = connectTo(port);
      sendAll(fd, "GET /api/volume HTTP/1.1\r\n" + auth() + "\r\n");
      answers[i] = receiveAll(fd);
      seconds[i] = std::chrono::duration<double>(Clock::now() - sent).count();
      ::close(fd);
    }
    probed = true;
  });
  // This wait turns the event loop the server needs; joining the thread straight away would block
  // the server and leave the probes unanswered.
  EXPECT_TRUE(testing::spinUntil([&] { return probed.load(); }, 60000));
  probes.join();
  // Stopped only after the last probe, so the load lasts through all of them.
  crowd.stop();

  double slowest = 0;
  for (int i = 0; i < kProbes; ++i) {
    EXPECT_EQ(answers[i], json(200, "OK", "ROUTED GET /api/volume none")) << "probe " << i;
    slowest = std::max(slowest, seconds[i]);
  }
  // Without a closed connection the crowd would never have met a limit, and the quick answers
  // would prove little.
  EXPECT_GT(crowd.closedByServer(), 0) << "the server closed none of the crowd";
  std::printf("slowest of %d probes: %.3f s; crowd connections closed by the server: %d\n", kProbes, slowest,
              crowd.closedByServer());
}

// Four clients that send a request and then keep sending megabytes after
// their answer: each is closed at the answer deadline, and meanwhile the
// server's thread keeps turning and a probe every 100 ms is answered without
// waiting behind them. The bounds are generous for a loaded machine (a few
// tens of milliseconds when idle); a server that reads until a pusher
// pauses holds its thread for a second or more.
TEST(HTTPServerLimits, ClientsThatKeepSendingHoldNeitherTheThreadNorTheirConnection) {
  using namespace std::chrono_literals;
  RequestListener::Limits limits;
  // Short enough to run out more than twice during the probes, which take at least 2.7 s (300 ms
  // and then 24 steps of 100 ms).
  limits.answerDeadline = 1s;
  LimitedServer limited(limits);
  const std::uint16_t port = limited.server.port();

  // How long the server's thread went without turning its event loop.
  QElapsedTimer sinceTick;
  qint64 longestStall = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    // restart() returns the milliseconds since the previous tick and begins again: a thread held
    // for 80 ms shows up as about 80, an idle one as about the 10 ms of the timer.
    longestStall = std::max(longestStall, sinceTick.restart());
  });

  constexpr int kProbes = 25;
  std::vector<std::string> answers(kProbes);
  std::vector<double> seconds(kProbes);
  {
    testing::LoopbackPushers pushers(port, 4, "GET / HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(testing::spinUntil([&] { return pushers.pushing() == 4; }));
    // Started before the timer, so the first tick already has a beginning to measure from.
    sinceTick.start();
    tick.start(10);
    whileServing([&] {
      const auto start = Clock::now() + 300ms;  // the pushers well under way
      for (int i = 0; i < kProbes; ++i) {
        std::this_thread::sleep_until(start + i * 100ms);
        const auto sent = Clock::now();
        answers[i] = testing::roundTrip(port, "GET / HTTP/1.1\r\n\r\n");
        seconds[i] = std::chrono::duration<double>(Clock::now() - sent).count();
      }
    });
    // Stopped before the pushers are, so their shutdown doesn't count as a stall.
    tick.stop();
    // Stopped while the event loop turns: a pusher's last send may wait for it.
    whileServing([&] { pushers.stop(); });
    std::printf("longest stall %lld ms; pushers closed by the server %d, longest connection %.3f s\n",
                static_cast<long long>(longestStall), pushers.closedByServer(), pushers.longestSeconds());
    // Four pushers, each due to be closed at least once; the figure is their total, so it doesn't
    // tell which of them were.
    EXPECT_GE(pushers.closedByServer(), 4);
    EXPECT_LT(pushers.longestSeconds(), 2.0) << "a pusher's connection outlived its 1 s answer deadline";
  }
  double slowest = 0;
  for (int i = 0; i < kProbes; ++i) {
    EXPECT_NE(answers[i].find("200 OK"), std::string::npos) << "probe " << i;
    slowest = std::max(slowest, seconds[i]);
  }
  std::printf("slowest of %d probes: %.3f s\n", kProbes, slowest);
  EXPECT_LT(slowest, 0.75);
  EXPECT_LT(longestStall, 500);
}

// 200 requests sent at once all get their answer.
TEST_F(HTTPServerTest, ABurstOfSimultaneousRequestsIsAnsweredInFull) {
  testing::raiseDescriptorLimit(1000);
  constexpr int kClients = 200;
  std::vector<std::string> answers(kClients);
  whileServing([&] {
    std::vector<int> fds;
    // All the connections are opened before the first request goes out, so the server has the
    // whole crowd waiting at once.
    for (int i = 0; i < kClients; ++i) fds.push_back(connectTo(port));
    for (const int fd : fds) sendAll(fd, "GET /api/volume HTTP/1.1\r\n" + auth() + "\r\n");
    testing::receiveAllAtOnce(fds, answers);
    for (const int fd : fds) ::close(fd);
  });
  int answered = 0;
  // Adds 1 for each answer that matches in full, so a failure reports one number instead of up to
  // 200 long texts.
  for (const auto& answer : answers) answered += answer == json(200, "OK", "ROUTED GET /api/volume none");
  EXPECT_EQ(answered, kClients);
}

TEST_F(HTTPServerTest, ConfigureStartsTheServerOnlyWhenTheApiIsEnabled) {
  // A plain QObject will do for the engine: configure() is only expected to hand the same pointer
  // back through audioEngine().
  QObject engine;
  HTTPServer off(nullptr, 0), on(nullptr, 0);
  // The fixture's settings have a token but leave the api switched off, so it is the switch alone
  // that keeps this server from starting.
  off.setSettings(&settings);
  off.configure(&engine);
  EXPECT_FALSE(off.isRunning());
  EXPECT_EQ(off.audioEngine(), &engine);
  MemoryControlSettings enabled;
  enabled.enabled = true;
  on.setSettings(&enabled);
  on.configure(&engine);
  EXPECT_TRUE(on.isRunning());
}

TEST_F(HTTPServerTest, TheServerListensOnlyOnceTheTokenIsKnown) {
  QObject engine;
  testing::LateTokenSettings late;
  late.enabled = true;
  HTTPServer waiting(nullptr, 0);
  waiting.setSettings(&late);
  waiting.setRouteTable([&](const QString&, const QString&, const std::optional<QString>&) {
    return waiting.makeResponse(200, "ROUTED");
  });
  waiting.configure(&engine);
  EXPECT_FALSE(waiting.isRunning());
  EXPECT_EQ(waiting.port(), 0) << "nothing bound";

  // tell() runs the waiting callbacks before it returns, so the server must be listening by the
  // next line without a turn of the event loop.
  late.tell(kToken);
  ASSERT_TRUE(waiting.isRunning());
  ASSERT_NE(waiting.port(), 0);
  const std::string answer = roundTrip(waiting.port(), "GET /api/status HTTP/1.1\r\n" + auth() + "\r\n");
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
  EXPECT_TRUE(answer.ends_with("\r\n\r\nROUTED")) << answer;

  // Switched off before the token was known: it stays off.
  testing::LateTokenSettings lateAgain;
  HTTPServer stopped(nullptr, 0);
  stopped.setSettings(&lateAgain);
  EXPECT_FALSE(stopped.startServer());
  // The settings offer no way to withdraw a callback, so tell() still runs one left by the refused
  // start. The server itself has to remember that it was stopped.
  stopped.stopServer();
  lateAgain.tell(kToken);
  EXPECT_FALSE(stopped.isRunning());
  EXPECT_EQ(stopped.port(), 0);
}

}  // namespace
}  // namespace pelorin::shell

// The core application is enough here: sockets and timers need its event loop, but nothing is
// drawn.
PELORIN_QT_TEST_MAIN(QCoreApplication)
