/*
 * Tests how SpectrumAnalyzer turns processed samples into a published list of magnitudes. Samples
 * go in through process, and the list and its change signal follow only on publish, or directly
 * through setMagnitudes.
 */
#include "SpectrumAnalyzer.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pelorin::audio {
namespace {

TEST(SpectrumAnalyzer, PublishesOnlyChangedSpectra) {
  SpectrumAnalyzer analyzer;
  EXPECT_EQ(analyzer.fftSize(), 4096);
  EXPECT_EQ(analyzer.binCount(), 2048);
  EXPECT_EQ(analyzer.magnitudes(), QList<float>(2048, -160.0f));
  QSignalSpy changed(&analyzer, &SpectrumAnalyzer::magnitudesChanged);

  // One sample short of the 4096 needed, so the first publish finds the starting values. The
  // single sample after it completes the block.
  std::vector<float> block(4096, 0.25f);
  analyzer.process(block.data(), 4095);
  analyzer.publish();
  EXPECT_EQ(changed.count(), 0);  // no analysis yet: still -160 everywhere
  analyzer.process(block.data(), 1);
  analyzer.publish();
  EXPECT_EQ(changed.count(), 1);
  EXPECT_GT(analyzer.magnitudes()[0], -160.0f);
  analyzer.publish();
  analyzer.publish();
  EXPECT_EQ(changed.count(), 1);  // unchanged: stored without notification
}

TEST(SpectrumAnalyzer, WritingMagnitudesComparesLengthAndElements) {
  // An FFT size of 8 gives 4 bins, so the list of four -160 values equals the starting state,
  // while five of them differ in length alone.
  SpectrumAnalyzer analyzer(8);
  QSignalSpy changed(&analyzer, &SpectrumAnalyzer::magnitudesChanged);
  analyzer.setMagnitudes(QList<float>(4, -160.0f));
  EXPECT_EQ(changed.count(), 0);
  analyzer.setMagnitudes(QList<float>(5, -160.0f));
  EXPECT_EQ(changed.count(), 1);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Both writes notify, taking the count from 1 to 3, since NaN differs even from itself. The 0.0
  // then makes it 4, and -0.0 adds nothing.
  analyzer.setMagnitudes({nan});
  analyzer.setMagnitudes({nan});  // NaN never compares equal
  EXPECT_EQ(changed.count(), 3);
  analyzer.setMagnitudes({0.0f});
  analyzer.setMagnitudes({-0.0f});  // equal as numbers
  EXPECT_EQ(changed.count(), 4);
}

}  // namespace
}  // namespace pelorin::audio
