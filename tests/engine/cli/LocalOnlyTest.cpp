/*
 * Pins which Host values count as this machine and which requests are accepted as local, given
 * whether an Origin was sent and the list of hosts.
 */
#include "LocalOnly.h"

#include <gtest/gtest.h>

namespace veltrum::cli {
namespace {

TEST(LocalOnly, KnowsLoopbackHostsWithAndWithoutAPort) {
  struct Case {
    const char* host;
    bool loopback;
  };
  // The whole host must match, not a prefix: "127.0.0.1.evil.example" is foreign. All of 127.x.x.x
  // counts, IPv6 needs its brackets, and a colon must be followed by a numeric port.
  const Case cases[] = {
      {"127.0.0.1", true},        {"127.0.0.1:49152", true}, {"127.3.4.5:80", true},
      {"localhost", true},        {"LocalHost:8080", true},  {"localhost.:1", true},
      {"[::1]", true},            {"[::1]:49152", true},     {"[0:0:0:0:0:0:0:1]:1", true},
      {"", false},                {"evil.example", false},   {"evil.example:49152", false},
      {"localhost.evil.example", false}, {"127.0.0.1.evil.example", false},
      {"128.0.0.1:1", false},     {"0.0.0.0:1", false},      {"192.168.1.2", false},
      {"[::2]:1", false},         {"[::1", false},           {"[::1]x", false},
      {"127.0.0.1:", false},      {"127.0.0.1:port", false}, {"::1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_loopback_host(c.host), c.loopback) << c.host;
}

TEST(LocalOnly, RefusesAnOriginAndAnyForeignHost) {
  // With no host at all the request passes, but an origin refuses it even beside a loopback host.
  // One foreign host among several is enough to refuse.
  EXPECT_TRUE(is_local_request(false, {}));
  EXPECT_TRUE(is_local_request(false, {"127.0.0.1:1"}));
  EXPECT_FALSE(is_local_request(true, {"127.0.0.1:1"}));
  EXPECT_FALSE(is_local_request(true, {}));
  EXPECT_FALSE(is_local_request(false, {"127.0.0.1:1", "evil.example"}));
}

}  // namespace
}  // namespace veltrum::cli
