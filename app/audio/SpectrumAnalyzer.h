#pragma once
// The live spectrum the equalizer views draw: fftSize/2 levels in dB, fed by
// the output render path and published by the audio engine's meter tick.
// process() belongs to the render thread and touches nothing of the QObject;
// everything else is main-thread work.
#include <QList>
#include <QObject>

#include "SpectrumProcessor.h"
#include "SpectrumStage.h"

namespace pelorin::audio {

class SpectrumAnalyzer : public QObject, public SpectrumStage {
  Q_OBJECT
  Q_PROPERTY(QList<float> magnitudes READ magnitudes WRITE setMagnitudes NOTIFY magnitudesChanged)
  Q_PROPERTY(int fftSize READ fftSize CONSTANT)
  Q_PROPERTY(int binCount READ binCount CONSTANT)

 public:
  explicit SpectrumAnalyzer(std::size_t fftSize = 4096, QObject* parent = nullptr);

  int fftSize() const { return static_cast<int>(processor_.fftSize()); }
  int binCount() const { return static_cast<int>(processor_.binCount()); }

  const QList<float>& magnitudes() const { return magnitudes_; }
  // Notifies unless the new list has the same length and equal elements.
  void setMagnitudes(const QList<float>& magnitudes);

  // Render thread: the left channel of one block.
  void process(const float* samples, std::uint32_t count) noexcept override { processor_.process(samples, count); }

  // The meter tick: magnitudes = the latest smoothed spectrum.
  void publish();

  SpectrumProcessor& processor() { return processor_; }

 Q_SIGNALS:
  void magnitudesChanged();

 private:
  SpectrumProcessor processor_;
  QList<float> magnitudes_;
  std::vector<float> latest_;
};

}  // namespace pelorin::audio
