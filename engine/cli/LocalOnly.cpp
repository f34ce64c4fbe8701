/*
 * Judges from a request's headers whether it is meant for this machine. is_local_request turns
 * down a request with an Origin and passes the Host values to is_loopback_host, which takes off
 * brackets and port before the rest is compared or parsed. No name is looked up: apart from
 * localhost, only literal addresses can match.
 */
#include "LocalOnly.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace veltrum::cli {
namespace {

bool is_port(std::string_view text) {
  return !text.empty() && text.size() <= 5 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_loopback_name(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  if (name == "localhost" || name == "localhost.") return true;
  in_addr v4{};
  return inet_pton(AF_INET, name.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

}  // namespace

bool is_loopback_host(std::string_view host) {
  if (host.starts_with('[')) {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    const std::string_view rest = host.substr(close + 1);
    if (!rest.empty() && !(rest.starts_with(':') && is_port(rest.substr(1)))) return false;
    const std::string address(host.substr(1, close - 1));
    in6_addr v6{};
    return inet_pton(AF_INET6, address.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
  }
  // An IPv6 address without brackets fails here: ::1 splits into the host ":" and the port 1.
  const std::size_t colon = host.rfind(':');
  if (colon != std::string_view::npos) {
    if (!is_port(host.substr(colon + 1))) return false;
    host = host.substr(0, colon);
  }
  return is_loopback_name(std::string(host));
}

bool is_local_request(bool has_origin, const std::vector<std::string_view>& hosts) {
  if (has_origin) return false;
  // An empty list gives true.
  return std::all_of(hosts.begin(), hosts.end(), [](std::string_view host) { return is_loopback_host(host); });
}

}  // namespace veltrum::cli
