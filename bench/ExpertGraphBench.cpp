// Cost of drawing one frame of the expert equalizer graph at 1100 x 440
// points (surface, grid, spectrum area and outline, response curve of ten
// bands, axis labels and frame), as the analyser's 30 Hz publication asks
// for. Reported as a fraction of the 33 ms tick; the baselines, measured in
// the same run, are the background fill alone and the geometry alone (the
// spectrum's points and the curve's points, without painting).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "Equalizer.h"
#include "ExpertGraphCanvas.h"
#include "ExpertGraphGeometry.h"
#include "KitFonts.h"
#include "SpectrumAnalyzer.h"

namespace {

constexpr int kWidth = 1100, kHeight = 440;
constexpr double kTickSeconds = 1.0 / 30.0;

QList<float> testMagnitudes() {
  QList<float> m(2048);
  for (qsizetype k = 0; k < m.size(); ++k)
    m[k] = static_cast<float>(-10 - 30 * std::log10(1.0 + double(k)) / 3.3 + 6 * std::sin(double(k) * 0.05));
  return m;
}

void tenBands(pelorin::audio::Equalizer& eq) {
  const double gains[] = {5, 3.5, 1, -2, -4, 0, 2.5, 4, 6, 3};
  for (int i = 0; i < eq.bandCount(); ++i) eq.setGain(i, gains[i]);
}

void reportTickFraction(benchmark::State& state) {
  state.counters["tick_fraction"] =
      benchmark::Counter(kTickSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_BackgroundFillBaseline(benchmark::State& state) {
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter painter(&image);
    painter.fillRect(QRectF(0, 0, kWidth, kHeight), QColor(246, 244, 238));
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
  reportTickFraction(state);
}
BENCHMARK(BM_BackgroundFillBaseline);

void BM_GraphGeometryOnly(benchmark::State& state) {
  const QList<float> magnitudes = testMagnitudes();
  pelorin::audio::Equalizer eq;
  tenBands(eq);
  for (auto _ : state) {
    auto spectrum = pelorin::ui::graphSpectrumPoints(
        std::span<const float>(magnitudes.constData(), std::size_t(magnitudes.size())), 48000, 4096, kWidth, kHeight);
    auto curve = pelorin::ui::graphResponseCurve(eq.bands(), eq.globalGain(), kWidth, kHeight);
    benchmark::DoNotOptimize(spectrum.data());
    benchmark::DoNotOptimize(curve.data());
  }
  reportTickFraction(state);
}
BENCHMARK(BM_GraphGeometryOnly);

// Both painted layers, as every new spectrum repaints them.
void BM_ExpertGraphFrame(benchmark::State& state) {
  pelorin::audio::SpectrumAnalyzer analyzer;
  analyzer.setMagnitudes(testMagnitudes());
  pelorin::audio::Equalizer eq;
  tenBands(eq);
  pelorin::ui::ExpertGraphCanvas back, labels;
  labels.setLabelsLayer(true);
  for (auto* layer : {&back, &labels}) layer->setSize(QSizeF(kWidth, kHeight));
  back.setEqualizer(&eq);
  back.setAnalyzer(&analyzer);
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    back.paint(&painter);
    labels.paint(&painter);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
  reportTickFraction(state);
}
BENCHMARK(BM_ExpertGraphFrame);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  pelorin::ui::KitFonts::install();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
