#pragma once
// One client connection of the job server: reads its requests one after the
// other (pipelined ones included) and answers each in turn, all on the
// server's single I/O thread, so answers are made strictly one at a time.
//
// A client gets a fixed time for each whole request, not for each byte, and
// bounded room for its head and its body (chunked bodies included): a slow or
// oversized request costs its own connection, never the server's attention.
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <array>
#include <chrono>
#include <memory>
#include <optional>

#include "JobService.h"

namespace veltrum::cli {

struct HttpLimits {
  std::uint32_t head_bytes = 16 * 1024;  // request line and every header
  std::uint64_t body_bytes = 1 << 20;    // job requests are a few hundred bytes
  std::chrono::steady_clock::duration request_time = std::chrono::seconds(10);
};

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  // `check_host`: refuse Host headers that are not loopback names (when the
  // server is bound to loopback, where only a rebound name could send one).
  HttpSession(boost::asio::ip::tcp::socket socket, JobService& service, const HttpLimits& limits, bool check_host);

  void start() { read_head(); }

 private:
  using Request = boost::beast::http::request<boost::beast::http::string_body>;

  void read_head();
  void on_head(boost::beast::error_code failure);
  void read_body();
  void on_body(boost::beast::error_code failure);
  // Answers a request the parser could not finish, then closes.
  void refuse_unreadable(boost::beast::error_code failure);
  void answer(const Answer& answer, bool keep_alive);
  // Ends the connection after an answer that closes it.
  void linger();
  void drain();
  void close();

  boost::beast::tcp_stream stream_;
  boost::beast::flat_buffer buffer_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  boost::beast::http::response<boost::beast::http::empty_body> interim_;
  boost::beast::http::response<boost::beast::http::string_body> response_;
  std::array<char, 4096> discard_{};
  JobService& service_;
  HttpLimits limits_;
  bool check_host_;
};

}  // namespace veltrum::cli
