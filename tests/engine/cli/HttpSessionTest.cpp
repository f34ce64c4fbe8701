// One connection of the job server, in this process, with limits short
// enough to watch them act.
#include "HttpSession.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <thread>

#include "PassthroughSeparator.h"
#include "RawConnection.h"

namespace veltrum::cli {
namespace {

using Clock = std::chrono::steady_clock;
using tcp = boost::asio::ip::tcp;

// Serves every connection to a loopback port with `limits` on a thread of
// its own.
class SessionServer {
 public:
  explicit SessionServer(HttpLimits limits) : limits_(limits) {
    acceptor_.open(tcp::v4());
    acceptor_.bind({boost::asio::ip::address_v4::loopback(), 0});
    acceptor_.listen();
    accept();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~SessionServer() {
    io_.stop();
    thread_.join();
  }
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

 private:
  void accept() {
    acceptor_.async_accept([this](boost::system::error_code failure, tcp::socket socket) {
      if (failure) return;
      std::make_shared<HttpSession>(std::move(socket), service_, limits_, true)->start();
      accept();
    });
  }

  boost::asio::io_context io_;
  tcp::acceptor acceptor_{io_};
  JobService service_{std::make_shared<PassthroughSeparator>(), 1};
  HttpLimits limits_;
  std::thread thread_;
};

TEST(HttpSession, ARequestTrickledInByteByByteIsCutOffAtItsDeadline) {
  SessionServer server({.request_time = std::chrono::milliseconds(300)});
  veltrum::testing::RawConnection client(server.port());
  const std::string request = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: abcdefghijklmnop\r\n\r\n";
  const auto start = Clock::now();
  // Each byte comes well inside the deadline; the request as a whole does not.
  bool cut_off = false;
  for (const char byte : request) {
    if (!client.send(std::string(1, byte)) || client.closed_within(std::chrono::milliseconds(40))) {
      cut_off = true;
      break;
    }
  }
  EXPECT_TRUE(cut_off);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500));
}

TEST(HttpSession, AnIdleConnectionIsClosedAfterTheDeadlineAndABusyOneAnsweredInTime) {
  SessionServer server({.request_time = std::chrono::milliseconds(300)});
  veltrum::testing::RawConnection idle(server.port());
  veltrum::testing::RawConnection busy(server.port());
  ASSERT_TRUE(busy.send("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  const auto start = Clock::now();
  EXPECT_TRUE(idle.closed_within(std::chrono::seconds(3)));
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500));
  // The answered one stays open for a next request until its own deadline,
  // which restarted after the answer.
  const std::string got = busy.read_until_closed(std::chrono::seconds(3));
  EXPECT_TRUE(got.starts_with("HTTP/1.1 200 OK\r\n")) << got;
}

}  // namespace
}  // namespace veltrum::cli
