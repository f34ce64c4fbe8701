// Cost of painting one spectrum frame at 1100 x 300 points (background, grid,
// smoothed curve with its fill, labels, border) into an image, as the meter
// tick asks for about 30 times a second. Reported as a fraction of the 33 ms
// tick; the baselines, measured in the same run, are the background fill
// alone and the curve's points alone.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "KitFonts.h"
#include "SpectrumAnalyzer.h"
#include "SpectrumGeometry.h"
#include "SpectrumView.h"

namespace {

constexpr int kWidth = 1100, kHeight = 300;
constexpr double kTickSeconds = 1.0 / 30.0;

QList<float> testMagnitudes() {
  QList<float> m(2048);
  for (qsizetype k = 0; k < m.size(); ++k) {
    m[k] = static_cast<float>(-20 - 30 * std::log10(1.0 + double(k)) / 3.3 + 6 * std::sin(double(k) * 0.05));
  }
  return m;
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

void BM_CurvePointsOnly(benchmark::State& state) {
  const QList<float> magnitudes = testMagnitudes();
  for (auto _ : state) {
    auto points = pelorin::ui::spectrumCurve(
        std::span<const float>(magnitudes.constData(), std::size_t(magnitudes.size())), 48000, kWidth, kHeight, {});
    benchmark::DoNotOptimize(points.data());
  }
  reportTickFraction(state);
}
BENCHMARK(BM_CurvePointsOnly);

void BM_SpectrumFrame(benchmark::State& state) {
  pelorin::audio::SpectrumAnalyzer analyzer;
  analyzer.setMagnitudes(testMagnitudes());
  pelorin::ui::SpectrumView view;
  view.setSize(QSizeF(kWidth, kHeight));
  view.setAnalyzer(&analyzer);
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    view.paint(&painter);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
  reportTickFraction(state);
}
BENCHMARK(BM_SpectrumFrame);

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
