// Malformed requests against `veltrum serve`: a bounded, seeded run of
// broken request lines, headers and bodies. Built with ASan+UBSan this checks
// the server's request handling for memory faults; in every build the server
// must still be running and answering afterwards.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "ServerFixture.h"

namespace veltrum::testing {
namespace {

using RequestFuzz = ServerFixture;

const char* const kValid[] = {
    "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
    "GET /jobs/job-0 HTTP/1.1\r\nHost: localhost\r\n\r\n",
    "POST /separate HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 38\r\n\r\n"
    "{\"input\":\"/nx/a.wav\",\"output_dir\":\"\"}",
    "POST /separate HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n[\"/nx\r\n6\r\n\",\"\"]\r\n0\r\n\r\n",
    "POST /separate HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n{}",
};

// Pieces that parsers tend to trip over.
const char* const kPieces[] = {
    "\r\n", "\n", "\r", ":", " ", "\t", "\0", "%", "%zz", "?", "#", "/", "..", "\xff", "\xc3", "\"", "\\",
    "Content-Length: -1\r\n", "Content-Length: 99999999999999999999\r\n", "Content-Length: 5\r\n",
    "Content-Length: 3\r\nContent-Length: 4\r\n", "Transfer-Encoding: chunked\r\n", "ffffffffffffffff\r\n",
    "Host:\r\n", "Origin: x\r\n", "Range: bytes=0-1,-5\r\n", "Accept-Encoding: gzip, br\r\n",
    "Content-Encoding: gzip\r\n", "Expect: 100-continue\r\n", "HTTP/9.9", "HTTP/1.", " HTTP/1.1",
    "{\"input\":", "[\"a\",", "\"\\ud800\"", "[[[[[[[[[[", "{\"input\":1e999999}", "-0.0e-",
};

std::string mutate(std::mt19937& random, std::string request) {
  const int edits = 1 + static_cast<int>(random() % 6);
  for (int e = 0; e < edits; ++e) {
    const std::size_t at = request.empty() ? 0 : random() % (request.size() + 1);
    switch (random() % 5) {
      case 0:  // drop a stretch
        request.erase(at, random() % 16);
        break;
      case 1:  // insert a troublesome piece
        request.insert(at, kPieces[random() % std::size(kPieces)]);
        break;
      case 2:  // flip a byte
        if (at < request.size()) request[at] = static_cast<char>(random());
        break;
      case 3:  // repeat a stretch (long lines, many headers)
        request.insert(at, std::string(request, at, random() % 32).append(std::string(random() % 3000, 'a')));
        break;
      default:  // cut the request short
        request.resize(at);
    }
  }
  return request;
}

TEST_F(RequestFuzz, MalformedRequestsLeaveTheServerRunningAndAnswering) {
  constexpr int kClients = 4;
  constexpr int kRequestsEach = 100;
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([this, c] {
      std::mt19937 random(20240611u + static_cast<unsigned>(c));
      for (int n = 0; n < kRequestsEach; ++n) {
        const std::string request = mutate(random, kValid[random() % std::size(kValid)]);
        // A cut request keeps the server waiting for the rest: leave then.
        const auto reply = send_impatiently(port, request, 150);
        if (reply.status >= 200 && reply.head.find("\r\nContent-Type: application/json") != std::string::npos) {
          EXPECT_TRUE(reply.body.empty() || reply.body.front() == '{') << reply.body;
        }
      }
    });
  }
  for (auto& client : clients) client.join();
  ASSERT_TRUE(server->running());
  const auto health = http_get(port, "/health");
  EXPECT_EQ(health.status, 200);
  EXPECT_NE(health.body.find("\"status\":\"ok\""), std::string::npos);
}

}  // namespace
}  // namespace veltrum::testing
