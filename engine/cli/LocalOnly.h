#pragma once
// The job server reads and writes any path it is given and has no token, so
// it only serves this machine's own programs: a request that carries an
// Origin header (a web page's) or a Host that is not a loopback name or
// address (a rebound domain name) is refused.
#include <string_view>
#include <vector>

namespace veltrum::cli {

// "localhost", an IPv4 address in 127.0.0.0/8 or the IPv6 address ::1 in
// brackets, each with or without ":port".
bool is_loopback_host(std::string_view host);

// `hosts`: every Host header value of the request (none for an HTTP/1.0
// request without one).
bool is_local_request(bool has_origin, const std::vector<std::string_view>& hosts);

}  // namespace veltrum::cli
