// The control server's sockets over real loopback connections, without Qt:
// when a request counts as complete, the deadlines for clients that never
// finish, and which connection gives way when connections or descriptors
// run short. The listener is driven by a plain poll loop on a thread of its
// own, as the program's event loop drives it, and answers each request
// with its length and text.
#include "RequestListener.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pelorin::shell {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

int connectTo(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

void sendAll(int fd, const std::string& bytes) {
  for (std::size_t sent = 0; sent < bytes.size();) {
    const auto n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

// Everything until the peer closes; nullopt when `limit` passes first.
std::optional<std::string> receiveAll(int fd, Clock::duration limit = 10s) {
  std::string out;
  const auto deadline = Clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[4096];
    const auto n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return out;
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

// Waits until the client has sent everything and the peer has taken it in.
void waitUntilTaken(int fd) {
  const auto deadline = Clock::now() + 60s;
  int queued = 1;
  while (Clock::now() < deadline && ::ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0) std::this_thread::yield();
}

// A listener on a thread of its own that polls its descriptor and runs
// process() when it is ready or a deadline has come. Each request is
// answered with "<length>:<request>", a head that did not end in time with
// "unfinished head".
struct EchoListener {
  explicit EchoListener(RequestListener::Limits limits = {})
      : listener(
            [this](std::string request) {
              const std::lock_guard lock(mutex);
              requests.push_back(request);
              return std::to_string(request.size()) + ":" + request;
            },
            limits, [] { return std::string("unfinished head"); }) {
    port = listener.listen(0).value_or(0);
    driver = std::thread([this] {
      while (!stop) {
        int timeout = 20;
        if (const auto next = listener.nextDeadline()) {
          const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
          timeout = static_cast<int>(std::clamp<long long>(wait, 0, 20));
        }
        pollfd p{listener.descriptor(), POLLIN, 0};
        ::poll(&p, 1, timeout);
        listener.process();
        ++turns;
      }
    });
  }
  ~EchoListener() {
    stop = true;
    driver.join();
  }
  std::string roundTrip(const std::string& request) {
    const int fd = connectTo(port);
    if (fd < 0) return "no connection";
    sendAll(fd, request);
    const auto answer = receiveAll(fd);
    ::close(fd);
    return answer.value_or("no answer");
  }
  std::vector<std::string> seen() {
    const std::lock_guard lock(mutex);
    return requests;
  }
  // Waits until the client's bytes are in the server's socket and the loop
  // has been round twice since, so the listener has read them.
  void waitUntilRead(int fd) {
    waitUntilTaken(fd);
    const long long start = turns.load();
    const auto deadline = Clock::now() + 60s;
    while (turns.load() < start + 2 && Clock::now() < deadline) std::this_thread::yield();
  }
  bool waitOpen(std::size_t count) {
    const auto deadline = Clock::now() + 60s;
    while (listener.openConnections() != count && Clock::now() < deadline) std::this_thread::yield();
    return listener.openConnections() == count;
  }

  std::mutex mutex;
  std::vector<std::string> requests;
  RequestListener listener;
  std::uint16_t port = 0;
  std::atomic<bool> stop{false};
  std::atomic<long long> turns{0};
  std::thread driver;  // last: starts once the rest exists
};

TEST(RequestListenerFraming, CompleteLengthTable) {
  struct Case {
    const char* name;
    std::string received;
    std::optional<std::size_t> length;
  };
  const Case cases[] = {
      {"no blank line yet", "GET / HTTP/1.1\r\nHost: x\r\n", std::nullopt},
      {"head only", "GET / HTTP/1.1\r\n\r\n", 18},
      {"bare line feeds", "GET / HTTP/1.1\nA: b\n\n", 21},
      {"declared body", "POST /a HTTP/1.1\r\nContent-Length: 4\r\n\r\n", 43},
      {"name in any case, spaces around", "POST /a HTTP/1.1\r\ncOnTeNt-LeNgTh:   12  \r\n\r\n", 44 + 12},
      {"not a number", "POST /a HTTP/1.1\r\nContent-Length: 4x\r\n\r\n", 40},
      {"negative", "POST /a HTTP/1.1\r\nContent-Length: -4\r\n\r\n", 40},
      {"past the limit", "POST /a HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", 100},
      {"header in the body does not count", "GET / HTTP/1.1\r\n\r\nContent-Length: 5\r\n\r\n", 18},
      {"only line ends", "\r\n\r\n\r\n", 4},
  };
  for (const Case& c : cases) EXPECT_EQ(RequestListener::completeLength(c.received, 100), c.length) << c.name;
}

TEST(RequestListener, WaitsForTheDeclaredBodyInALaterSegment) {
  EchoListener echo;
  ASSERT_NE(echo.port, 0);
  const std::string head = "POST /api/volume HTTP/1.1\r\nContent-Length: 13\r\n\r\n";  // "{"volume":0.5" 
  const int fd = connectTo(echo.port);
  sendAll(fd, head);
  echo.waitUntilRead(fd);  // the body comes in a segment of its own
  sendAll(fd, "{\"volume\":0.5");
  const auto answer = receiveAll(fd);
  ::close(fd);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->substr(0, answer->find(':')), std::to_string(head.size() + 13)) << *answer;
  EXPECT_EQ(answer->substr(answer->find(':') + 1, head.size() + 13), head + "{\"volume\":0.5");
}

TEST(RequestListener, EndOfStreamOrTheSizeLimitCompletesARequest) {
  RequestListener::Limits limits;
  limits.maxRequestBytes = 1000;
  EchoListener echo(limits);
  // A client that half-closes without a blank line: what came is the request.
  const int fd = connectTo(echo.port);
  sendAll(fd, "GET /api/status HTTP/1.1\r\n");
  ::shutdown(fd, SHUT_WR);
  EXPECT_EQ(receiveAll(fd).value_or("no answer"), "26:GET /api/status HTTP/1.1\r\n");
  ::close(fd);
  // A head that never ends is cut at the limit and answered.
  const std::string answer = echo.roundTrip("GET /" + std::string(5000, 'a'));
  EXPECT_EQ(answer.substr(0, 5), "1000:");
  // A body declared longer than the limit: answered at the limit.
  const std::string head = "POST / HTTP/1.1\r\nContent-Length: 5000\r\n\r\n";
  EXPECT_EQ(echo.roundTrip(head + std::string(5000, 'b')).substr(0, 5), "1000:");
  // A connection closed without a byte gets nothing and hands nothing over.
  const int silent = connectTo(echo.port);
  ::shutdown(silent, SHUT_WR);
  EXPECT_EQ(receiveAll(silent).value_or("no answer"), "");
  ::close(silent);
  EXPECT_EQ(echo.seen().size(), 3u);
}

// At the head deadline a client that sent part of a head gets the answer to
// an unfinished head, one that sent nothing is closed; at the request
// deadline one whose body is incomplete is closed. Nothing is handed over.
TEST(RequestListener, ClientsThatNeverFinishAreAnsweredOrClosedAtTheirDeadline) {
  RequestListener::Limits limits;
  limits.headDeadline = 300ms;
  limits.requestDeadline = 600ms;
  EchoListener echo(limits);
  const int silent = connectTo(echo.port);
  const int slowHead = connectTo(echo.port);
  const int noLineEnd = connectTo(echo.port);
  const int slowBody = connectTo(echo.port);
  sendAll(slowHead, "GET / HTTP/1.1\r\nHo");
  sendAll(noLineEnd, "GET");
  sendAll(slowBody, "POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\n12345");
  // The waits end when the server closes.
  const std::pair<int, std::string> expected[] = {
      {silent, ""}, {slowHead, "unfinished head"}, {noLineEnd, "unfinished head"}, {slowBody, ""}};
  for (const auto& [fd, answer] : expected) {
    EXPECT_EQ(receiveAll(fd, 20s).value_or("still open"), answer);
    ::close(fd);
  }
  EXPECT_TRUE(echo.seen().empty());
  EXPECT_EQ(echo.roundTrip("GET / HTTP/1.1\r\n\r\n"), "18:GET / HTTP/1.1\r\n\r\n");
}

// Past the cap the oldest connection that has sent nothing gives way, then
// the oldest whose request is incomplete, never the newcomer, which is
// served.
TEST(RequestListener, PastTheCapTheOldestSilentConnectionGivesWay) {
  RequestListener::Limits limits;
  limits.maxConnections = 3;
  limits.headDeadline = 60s;
  limits.requestDeadline = 60s;
  EchoListener echo(limits);
  ASSERT_NE(echo.port, 0);

  const int partial = connectTo(echo.port);
  sendAll(partial, "GET / HT");
  echo.waitUntilRead(partial);
  const int silentOld = connectTo(echo.port);
  ASSERT_TRUE(echo.waitOpen(2));
  const int silentNew = connectTo(echo.port);
  ASSERT_TRUE(echo.waitOpen(3));

  // A fourth: the oldest silent connection is closed for it.
  const int a = connectTo(echo.port);
  EXPECT_EQ(receiveAll(silentOld).value_or("still open"), "");
  // A fifth: the next oldest silent one (not the fourth, which came before it).
  const int b = connectTo(echo.port);
  EXPECT_EQ(receiveAll(silentNew).value_or("still open"), "");
  ASSERT_TRUE(echo.waitOpen(3));
  // With only incomplete connections left, a sixth takes the oldest of them.
  sendAll(a, "GET /a HT");
  sendAll(b, "GET /b HT");
  echo.waitUntilRead(a);
  echo.waitUntilRead(b);
  const int c = connectTo(echo.port);
  EXPECT_EQ(receiveAll(partial).value_or("still open"), "");
  // The newcomer and the younger incomplete ones are served.
  sendAll(c, "GET /c HTTP/1.1\r\n\r\n");
  EXPECT_EQ(receiveAll(c).value_or("no answer"), "19:GET /c HTTP/1.1\r\n\r\n");
  sendAll(a, "TP/1.1\r\n\r\n");
  EXPECT_EQ(receiveAll(a).value_or("no answer"), "19:GET /a HTTP/1.1\r\n\r\n");
  for (const int fd : {partial, silentOld, silentNew, a, b, c}) ::close(fd);
}

// With the process out of descriptors, the oldest silent connection is
// closed so that new clients are still served. The listener runs in a child
// process with a small descriptor limit; the clients are this process.
TEST(RequestListener, OutOfDescriptorsTheOldestSilentConnectionGivesWay) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    rlimit limit{64, 64};
    ::setrlimit(RLIMIT_NOFILE, &limit);
    RequestListener::Limits limits;
    limits.maxConnections = 10000;  // the cap never comes into play
    limits.headDeadline = 60s;
    limits.requestDeadline = 60s;
    RequestListener listener([](std::string) { return std::string("served"); }, limits);
    const std::uint16_t port = listener.listen(0).value_or(0);
    (void)!::write(ready[1], &port, sizeof port);
    ::close(ready[1]);
    for (;;) {  // ended by the parent
      pollfd p{listener.descriptor(), POLLIN, 0};
      ::poll(&p, 1, 100);
      listener.process();
    }

  }
  ::close(ready[1]);
  std::uint16_t port = 0;
  ASSERT_EQ(::read(ready[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
  ::close(ready[0]);
  ASSERT_NE(port, 0);

  std::vector<int> silent;
  for (int i = 0; i < 100; ++i) silent.push_back(connectTo(port));
  int served = 0;
  for (int i = 0; i < 20; ++i) {
    const int fd = connectTo(port);
    sendAll(fd, "GET / HTTP/1.1\r\n\r\n");
    if (receiveAll(fd).value_or("") == "served") ++served;
    ::close(fd);
  }
  EXPECT_EQ(served, 20);
  // The first silent connections were the ones closed.
  EXPECT_EQ(receiveAll(silent.front(), 10s).value_or("still open"), "");
  for (const int fd : silent) ::close(fd);
  ::kill(child, SIGTERM);
  int status = 0;
  ::waitpid(child, &status, 0);
}

}  // namespace
}  // namespace pelorin::shell
