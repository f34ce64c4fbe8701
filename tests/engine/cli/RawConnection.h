#pragma once
// A loopback connection the test drives byte by byte: for clients that
// pipeline, trickle, stall or send more than a server should take.
#include <chrono>
#include <cstdint>
#include <string>

namespace veltrum::testing {

class RawConnection {
 public:
  // Connects to 127.0.0.1:port; connected() tells whether it worked.
  explicit RawConnection(std::uint16_t port);
  ~RawConnection();
  RawConnection(RawConnection&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  RawConnection& operator=(RawConnection&&) = delete;

  bool connected() const { return fd_ >= 0; }
  // Sends every byte; false once the peer no longer takes them.
  bool send(const std::string& bytes);
  // Reads until the peer closes or `patience` passes without a byte.
  std::string read_until_closed(std::chrono::milliseconds patience = std::chrono::seconds(10));
  // Whether the peer has closed, waiting up to `patience` for it.
  bool closed_within(std::chrono::milliseconds patience);

 private:
  int fd_ = -1;
};

// Lets this process hold at least `count` descriptors.
void allow_descriptors(std::size_t count);

}  // namespace veltrum::testing
