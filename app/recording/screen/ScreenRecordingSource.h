#pragma once
// A display or a window to record. Two sources are equal when they are of
// the same kind with the same ID; what else the payload says is not
// compared, so a refreshed list's entry equals the selected one.
#include <QHashFunctions>
#include <variant>

#include "CaptureTypes.h"

namespace pelorin::recording {

class ScreenRecordingSource {
 public:
  static ScreenRecordingSource display(capture::Display d) { return ScreenRecordingSource(std::move(d)); }
  static ScreenRecordingSource window(capture::Window w) { return ScreenRecordingSource(std::move(w)); }

  bool isDisplay() const { return std::holds_alternative<capture::Display>(value_); }
  bool isWindow() const { return std::holds_alternative<capture::Window>(value_); }
  const capture::Display& displayValue() const { return std::get<capture::Display>(value_); }
  const capture::Window& windowValue() const { return std::get<capture::Window>(value_); }
  std::uint32_t id() const { return isDisplay() ? displayValue().displayID : windowValue().windowID; }

  bool operator==(const ScreenRecordingSource& other) const {
    return value_.index() == other.value_.index() && id() == other.id();
  }

 private:
  explicit ScreenRecordingSource(std::variant<capture::Display, capture::Window> v) : value_(std::move(v)) {}
  std::variant<capture::Display, capture::Window> value_;
};

// The kind first (display 0, window 1), then the ID.
inline size_t qHash(const ScreenRecordingSource& source, size_t seed = 0) {
  return qHashMulti(seed, source.isDisplay() ? 0u : 1u, source.id());
}

}  // namespace pelorin::recording
