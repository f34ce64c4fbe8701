#pragma once
// Marks the running thread, for a scope, as one that runs a plug-in device's
// I/O cycle, so that what a driver does from it (property news, log lines)
// takes the real-time road. The simulated server's paced I/O and a real
// server's graph cycle both set it.
namespace pelorin::sim {

class IOThreadScope {
 public:
  IOThreadScope() noexcept;
  ~IOThreadScope();
  IOThreadScope(const IOThreadScope&) = delete;
  IOThreadScope& operator=(const IOThreadScope&) = delete;

  // True on a thread while it runs an I/O cycle of any device.
  static bool active() noexcept;

 private:
  bool outer_;
};

}  // namespace pelorin::sim
