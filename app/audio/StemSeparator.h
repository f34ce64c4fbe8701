#pragma once
// The live stem separator as the engine and its render path use it: the on
// switch, the buffers the render thread fills and reads, and readStems().
// Model loading and inference join it later; until stems are written into
// its buffers, readStems() finds none and the dry sound plays.
#include "LiveStemBuffers.h"

#include <QObject>

namespace pelorin::audio {

class StemSeparator : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY isEnabledChanged)

 public:
  explicit StemSeparator(QObject* parent = nullptr);

  bool isEnabled() const { return isEnabled_; }
  void setEnabled(bool enabled);

  LiveStemBuffers& buffers() { return buffers_; }
  // Render thread.
  bool readStems(float* left, float* right, std::uint32_t frames) noexcept {
    return buffers_.readStems(left, right, frames);
  }
  bool everHadStems() const noexcept { return buffers_.everHadStems(); }

 signals:
  void isEnabledChanged();

 private:
  bool isEnabled_ = false;
  LiveStemBuffers buffers_;
};

}  // namespace pelorin::audio
