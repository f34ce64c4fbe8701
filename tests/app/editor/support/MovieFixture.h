/*
 * Encodes a movie in one blocking call and decodes single frames back, so a test can compare what
 * it painted with what comes out. writeMovie fills the whole video track first and then lays the
 * sound down as one buffer, with both starting at time zero. A failure to start or to finish
 * throws the writer's own error. Because H.264 is lossy, colours read through frameAt are meant
 * for nearColor rather than for an exact comparison.
 */
#pragma once
// Small movies made with the project's own writer for the editor's tests:
// frames painted by a callback, an optional tone, an optional rotation.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <filesystem>
#include <functional>

#include "AssetWriter.h"
#include "AssetReader.h"

namespace pelorin::editor::test {

struct MovieSpec {
  int width = 160;
  int height = 120;
  int frames = 30;
  int fps = 30;
  bool tone = true;
  int rotation = 0;
  // Sample n (48 kHz, both channels) of the sound when `tone` is set.
  std::function<float(int)> sound = [](int n) {
    return 0.25f * static_cast<float>(std::sin(2 * M_PI * 440 * n / 48000.0));
  };
  // Paints frame i (of the stored, unrotated size).
  std::function<void(QImage&, int)> paint = [](QImage& image, int) { image.fill(Qt::red); };
};

inline void writeMovie(const std::filesystem::path& path, const MovieSpec& spec) {
  using namespace pelorin::media;
  AssetWriter writer(path, FileType::mpeg4);
  auto video = AssetWriterInput::makeVideo({media::VideoCodec::h264, spec.width, spec.height, 2000000, spec.fps});
  video->rotationDegrees = spec.rotation;
  writer.add(video);
  std::shared_ptr<AssetWriterInput> audio;
  if (spec.tone) {
    audio = AssetWriterInput::makeAudio();
    writer.add(audio);
  }
  if (!writer.startWriting()) throw *writer.error();
  writer.startSession(MediaTime::zero());
  for (int i = 0; i < spec.frames; ++i) {
    PixelBuffer frame(spec.width, spec.height);
    // The image wraps the frame's own memory, so painting fills the pixel buffer directly. The row
    // length is passed along because rows may be padded beyond width × 4 bytes.
    QImage image(frame.baseAddress(), spec.width, spec.height, static_cast<qsizetype>(frame.bytesPerRow()),
                 QImage::Format_ARGB32_Premultiplied);
    spec.paint(image, i);
    video->append(frame, MediaTime{i, spec.fps});
  }
  if (audio) {
    // Sound lasts as long as the pictures: 30 frames at 30 fps give 48000 samples, 10 frames give
    // 16000. The product is an int, so very long movies would overflow it.
    const int total = spec.frames * 48000 / spec.fps;
    PCMBuffer pcm({SampleFormat::float32, 48000, 2, false}, static_cast<std::uint32_t>(total));
    for (int n = 0; n < total; ++n) {
      const float v = spec.sound(n);
      pcm.floatChannel(0)[n] = v;
      pcm.floatChannel(1)[n] = v;
    }
    pcm.setFrameLength(static_cast<std::uint32_t>(total));
    audio->append(pcm, MediaTime::zero());
  }
  writer.finishWritingAndWait();
  if (writer.status() != AssetWriter::Status::completed) throw *writer.error();
}

// The decoded frame nearest after `seconds` of the movie's first video track.
inline QImage frameAt(const std::filesystem::path& path, double seconds) {
  using namespace pelorin::media;
  AssetReader reader(path);
  // Throws std::out_of_range when the file has no video track.
  const auto track = reader.tracks(MediaType::video).at(0);
  reader.timeRange = {MediaTime::fromSeconds(seconds, 600), MediaTime::invalid()};
  auto output = reader.addVideoOutput(track.trackID);
  reader.startReading();
  auto sample = output->copyNextSampleBuffer();
  if (!sample || !sample->pixelBuffer) return {};
  const PixelBuffer& frame = *sample->pixelBuffer;
  // This image borrows the sample's memory, which goes away on return; the copy gives the caller
  // pixels of its own.
  return QImage(frame.baseAddress(), frame.width(), frame.height(), static_cast<qsizetype>(frame.bytesPerRow()),
                QImage::Format_ARGB32_Premultiplied)
      .copy();
}

inline bool nearColor(QColor a, QColor b, int tolerance = 40) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace pelorin::editor::test
