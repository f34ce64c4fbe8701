#pragma once
// The program's logger: one subsystem, one category per class, printf-style
// messages at two levels. Records go to a process-wide sink (stderr unless a
// test installs a CaptureSink).
//
// Real-time threads use realtimeInfo()/realtimeError(): the message is
// formatted into a fixed slot of a lock-free ring and written out later by
// drainRealtime() on an ordinary thread. When the ring is full the message is
// dropped and counted; the real-time caller never blocks or allocates.
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pelorin::log {

inline constexpr const char* kSubsystem = "com.brennick.pelorin";

enum class Level { Info, Error };

struct Record {
  Level level;
  std::string subsystem;
  std::string category;
  std::string message;
};

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void write(const Record& record) = 0;
};

// Installs the process-wide sink; nullptr restores the stderr sink.
void setSink(std::shared_ptr<Sink> sink);

// Writes every queued real-time record to the sink. Call from a normal thread.
void drainRealtime();

// Real-time records dropped because the ring was full, since start.
std::uint64_t droppedRealtimeRecords();

class Logger {
 public:
  explicit Logger(std::string category, std::string subsystem = kSubsystem);

  void info(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  void error(const char* format, ...) const __attribute__((format(printf, 2, 3)));

  void realtimeInfo(const char* format, ...) const noexcept __attribute__((format(printf, 2, 3)));
  void realtimeError(const char* format, ...) const noexcept __attribute__((format(printf, 2, 3)));

  const std::string& category() const { return category_; }

 private:
  void record(Level level, const char* format, va_list args) const;
  void recordRealtime(Level level, const char* format, va_list args) const noexcept;

  std::string subsystem_;
  std::string category_;
};

// Keeps every record, for tests.
class CaptureSink : public Sink {
 public:
  void write(const Record& record) override;
  std::vector<Record> records() const;
  std::vector<std::string> messages() const;  // message texts in order
  bool contains(const std::string& message) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<Record> records_;
};

}  // namespace pelorin::log
