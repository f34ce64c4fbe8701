#include "HttpSession.h"

#include <boost/asio/error.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/beast/http/write.hpp>
#include <string_view>
#include <vector>

#include "LocalOnly.h"
#include "Version.h"

namespace veltrum::cli {
namespace {

namespace http = boost::beast::http;

constexpr auto kLingerTime = std::chrono::seconds(1);

std::string_view view(boost::beast::string_view text) { return {text.data(), text.size()}; }

// Answers speak the request's version; anything but 1.0 is answered as 1.1.
unsigned answer_version(unsigned requested) { return requested == 10 ? 10 : 11; }

bool is_job_request(std::string_view method, std::string_view target) {
  return method == "POST" && target == "/separate";
}

}  // namespace

HttpSession::HttpSession(boost::asio::ip::tcp::socket socket, JobService& service, const HttpLimits& limits,
                         bool check_host)
    : stream_(std::move(socket)), service_(service), limits_(limits), check_host_(check_host) {}

void HttpSession::read_head() {
  parser_.emplace();
  parser_->header_limit(limits_.head_bytes);
  parser_->body_limit(limits_.body_bytes);
  // One deadline for the whole request, head and body: trickling bytes in
  // does not extend it. It also ends connections left idle between requests.
  stream_.expires_after(limits_.request_time);
  http::async_read_header(stream_, buffer_, *parser_,
                          [self = shared_from_this()](boost::beast::error_code failure, std::size_t) {
                            self->on_head(failure);
                          });
}

void HttpSession::on_head(boost::beast::error_code failure) {
  if (failure) return refuse_unreadable(failure);
  const Request& request = parser_->get();
  std::vector<std::string_view> hosts;
  const auto [first, last] = request.equal_range(http::field::host);
  for (auto field = first; field != last; ++field) hosts.push_back(view(field->value()));
  const bool has_origin = request.find(http::field::origin) != request.end();
  if (!is_local_request(has_origin, check_host_ ? hosts : std::vector<std::string_view>{})) {
    // The body is not read: the connection cannot carry another request.
    return answer(error_response(403, "forbidden"), false);
  }
  const bool has_body = parser_->chunked() || parser_->content_length().value_or(0) > 0;
  if (has_body && boost::beast::iequals(request[http::field::expect], "100-continue")) {
    interim_ = {};
    interim_.result(http::status::continue_);
    interim_.version(answer_version(request.version()));
    http::async_write(stream_, interim_,
                      [self = shared_from_this()](boost::beast::error_code written, std::size_t) {
                        if (written) return self->close();
                        self->read_body();
                      });
    return;
  }
  read_body();
}

void HttpSession::read_body() {
  http::async_read(stream_, buffer_, *parser_,
                   [self = shared_from_this()](boost::beast::error_code failure, std::size_t) {
                     self->on_body(failure);
                   });
}

void HttpSession::on_body(boost::beast::error_code failure) {
  if (failure) return refuse_unreadable(failure);
  const Request& request = parser_->get();
  // Method and target as sent: no decoding, query included, any method name.
  const std::string_view method = view(request.method_string());
  const std::string_view target = view(request.target());
  const Answer reply = is_job_request(method, target) ? service_.separate(request.body())
                                                            : service_.route(method, target);
  answer(reply, request.keep_alive());
}

void HttpSession::refuse_unreadable(boost::beast::error_code failure) {
  // A client that left, went quiet past the deadline or closed between
  // requests gets nothing more; only a request the parser refused is
  // answered (its request line, when it got that far, says which route).
  const bool refused_by_parser = failure.category() == make_error_code(http::error::bad_method).category() &&
                                 failure != http::error::end_of_stream && failure != http::error::partial_message;
  if (!refused_by_parser) return close();
  const Request& request = parser_->get();
  if (is_job_request(view(request.method_string()), view(request.target()))) {
    return answer(error_response(400, "could not read body"), false);
  }
  answer(error_response(400, "bad request"), false);
}

void HttpSession::answer(const Answer& reply, bool keep_alive) {
  const Request& request = parser_->get();
  response_ = {};
  response_.result(static_cast<unsigned>(reply.status));
  response_.version(answer_version(request.version()));
  response_.set(http::field::server, std::string("veltrum/") + kVersion);
  response_.set(http::field::content_type, "application/json");
  response_.keep_alive(keep_alive);
  // A HEAD answer announces the length of the body it leaves out.
  response_.content_length(reply.body.size());
  if (request.method() != http::verb::head) response_.body() = reply.body;
  http::async_write(stream_, response_,
                    [self = shared_from_this(), keep_alive](boost::beast::error_code failure, std::size_t) {
                      // A client that went away is no concern of the server.
                      if (failure) return self->close();
                      if (!keep_alive) return self->linger();
                      self->read_head();
                    });
}

void HttpSession::linger() {
  // Closing with unread request bytes would reset the connection and could
  // discard the answer before the client reads it: stop sending, then read
  // and drop what the client still sends, for a short while at most.
  boost::beast::error_code ignored;
  stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
  stream_.expires_after(kLingerTime);
  drain();
}

void HttpSession::drain() {
  stream_.async_read_some(boost::asio::buffer(discard_),
                          [self = shared_from_this()](boost::beast::error_code failure, std::size_t) {
                            if (failure) return self->close();
                            self->drain();
                          });
}

void HttpSession::close() {
  boost::beast::error_code ignored;
  stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
  stream_.close();
}

}  // namespace veltrum::cli
