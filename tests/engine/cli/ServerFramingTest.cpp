// How `veltrum serve` frames its answers over real loopback sockets:
// pipelined requests, the request's HTTP version, methods it does not know,
// and request heads and bodies beyond what a job request ever needs.
#include <gtest/gtest.h>

#include <regex>

#include "RawConnection.h"
#include "ServerFixture.h"

namespace veltrum::testing {
namespace {

using ServerFraming = ServerFixture;

// Compared byte for byte, so key order and spacing count as well as the values.
constexpr const char* kHealthBody =
    R"({"model_loaded":true,"status":"ok","stems":["drums","bass","other","vocals","guitar","piano"],"version":"0.1.0"})";

// The status lines and bodies of every answer in `raw`, in order.
std::vector<std::pair<std::string, std::string>> answers(std::string raw) {
  std::vector<std::pair<std::string, std::string>> found;
  // Header names are case-insensitive in HTTP, hence icase. The leading line break keeps the
  // pattern from matching the tail of a longer header name.
  const std::regex length("\r\nContent-Length: ([0-9]+)\r\n", std::regex::icase);
  while (!raw.empty()) {
    const std::size_t end = raw.find("\r\n\r\n");
    if (end == std::string::npos) break;
    // The two extra characters keep the last header's line break, without which a Content-Length
    // in final position would not match.
    const std::string head = raw.substr(0, end + 2);
    std::smatch match;
    // An answer without a length counts as having an empty body, and whatever follows it is then
    // read as the next head.
    const std::size_t size = std::regex_search(head, match, length) ? std::stoul(match[1]) : 0;
    found.emplace_back(head.substr(0, head.find("\r\n")), raw.substr(end + 4, size));
    // Drops the head, the four-character separator and the body. For "HTTP/1.1 200 OK",
    // "Content-Length: 2" and the body "ok", end is 34, the body starts at 38 and 40 characters
    // go. A body cut short gives a shorter string, which fails the caller's comparison, and the
    // erase stops at the end of raw.
    raw.erase(0, end + 4 + size);
  }
  return found;
}

TEST_F(ServerFraming, PipelinedRequestsAreAnsweredInOrder) {
  RawConnection client(port);
  ASSERT_TRUE(client.connected());
  // All three requests leave in one send, so the later ones can be waiting while the first is
  // answered. Only the last asks for the connection to close, which is what lets read_until_closed
  // finish.
  ASSERT_TRUE(client.send("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
                          "GET /nope HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
                          "GET /jobs/job-7 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
  const auto got = answers(client.read_until_closed());
  const std::vector<std::pair<std::string, std::string>> expected{
      {"HTTP/1.1 200 OK", kHealthBody},
      {"HTTP/1.1 404 Not Found", R"({"error":"not found"})"},
      {"HTTP/1.1 404 Not Found", R"({"error":"no such job"})"},
  };
  EXPECT_EQ(got, expected);
}

// An HTTP/1.0 connection closes after its answer by default, so only the 1.1 request needs a
// Connection header for the read to end. An unknown method gets the same 404 as an unknown path,
// even on a path that exists.
TEST_F(ServerFraming, AnswersInTheRequestsVersionAndNotFoundForMethodsItDoesNotKnow) {
  struct Case {
    std::string request;
    std::pair<std::string, std::string> answer;
  } cases[] = {
      {"GET /health HTTP/1.0\r\n\r\n", {"HTTP/1.0 200 OK", kHealthBody}},
      {"BREW /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
       {"HTTP/1.1 404 Not Found", R"({"error":"not found"})"}},
      {"BREW /health HTTP/1.0\r\n\r\n", {"HTTP/1.0 404 Not Found", R"({"error":"not found"})"}},
  };
  for (const auto& c : cases) {
    RawConnection client(port);
    ASSERT_TRUE(client.send(c.request));
    const auto got = answers(client.read_until_closed());
    ASSERT_EQ(got.size(), 1u) << c.request;
    EXPECT_EQ(got[0], c.answer) << c.request;
  }
}

// A chunked body of `bytes` in 64 KiB chunks, sent as long as the server
// takes it.
std::string chunked_job_request(std::size_t bytes) {
  std::string request = "POST /separate HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  // The chunk size line is hexadecimal: 10000 is 65536, the length of the string after it. The two
  // must change together or the framing breaks.
  const std::string chunk = "10000\r\n" + std::string(0x10000, ' ') + "\r\n";
  // Whole chunks only, so a size that is not a multiple of 65536 is rounded up. 4 MiB gives 64
  // chunks, followed by the empty chunk that ends the body.
  for (std::size_t sent = 0; sent < bytes; sent += 0x10000) request += chunk;
  return request + "0\r\n\r\n";
}

TEST_F(ServerFraming, HeadsAndBodiesBeyondTheLimitsAreRefusedChunkedOrNot) {
  const std::string job_head = "POST /separate HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  std::string many_headers = "GET /health HTTP/1.1\r\n";
  // About 54 kB in total, less than the single header of 100 kB below, so this case is about the
  // number of headers more than their size.
  for (int i = 0; i < 5000; ++i) many_headers += "X-" + std::to_string(i) + ": y\r\n";
  struct Case {
    std::string name;
    std::string request;
    std::string body;
  } cases[] = {
      {"chunked body of 4 MiB", chunked_job_request(4 << 20), R"({"error":"could not read body"})"},
      {"announced body of 2 MB", job_head + "Content-Length: 2000000\r\n\r\n{", R"({"error":"could not read body"})"},
      {"negative length", job_head + "Content-Length: -1\r\n\r\n", R"({"error":"could not read body"})"},
      {"huge length", job_head + "Content-Length: 99999999999999999999\r\n\r\n", R"({"error":"could not read body"})"},
      {"one header of 100 kB", "GET /health HTTP/1.1\r\nX-Big: " + std::string(100000, 'a') + "\r\n\r\n",
       R"({"error":"bad request"})"},
      {"5000 headers", many_headers + "\r\n", R"({"error":"bad request"})"},
  };
  for (const auto& c : cases) {
    RawConnection client(port);
    client.send(c.request);  // the server may stop taking it part way
    const auto got = answers(client.read_until_closed());
    // No request here asks for the connection to close, so the read ends because the server closes
    // after refusing. Exactly one answer also means that leftover body bytes were not taken for a
    // further request.
    ASSERT_EQ(got.size(), 1u) << c.name;
    EXPECT_EQ(got[0], std::make_pair(std::string("HTTP/1.1 400 Bad Request"), c.body)) << c.name;
  }
  // None of them became a job, and the server is still answering.
  EXPECT_EQ(http_get(port, "/jobs/job-0").body, R"({"error":"no such job"})");
  EXPECT_EQ(http_get(port, "/health").status, 200);
}

TEST(ServerOnTheNetwork, AnswersAnyHostNameButStillRefusesWebPages) {
  // Declared before the server so that it is destroyed after it, since the server works in this
  // folder.
  pelorin::testing::TemporaryFolder folder;
  ServerProcess server({"serve", "--host", "0.0.0.0", "--port", "0", "--model", model("gain.onnx")}, folder.path());
  ASSERT_TRUE(server.listening_line().starts_with("VELTRUM_LISTENING 0.0.0.0:")) << server.error_output();
  const std::string p = std::to_string(server.port());
  // The foreign address is only written in the header; the traffic goes to
  // loopback.
  const auto foreign = send_raw(server.port(), "GET /health HTTP/1.1\r\nHost: 192.0.2.10:" + p +
                                                   "\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(foreign.status, 200);
  EXPECT_EQ(foreign.body, kHealthBody);
  // The Origin names the same address and port as the Host, and its mere presence still leads to a
  // refusal.
  const auto page = send_raw(server.port(), "GET /health HTTP/1.1\r\nHost: 192.0.2.10:" + p +
                                                "\r\nOrigin: http://192.0.2.10:" + p + "\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(page.status, 403);
  EXPECT_EQ(page.body, R"({"error":"forbidden"})");
}

}  // namespace
}  // namespace veltrum::testing
