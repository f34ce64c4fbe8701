/*
 * Runs a small four-channel buffer through the separator and checks that the six stems follow
 * kStems and equal the input. A second call, without a progress callback, checks only the last
 * stem.
 */
#include "PassthroughSeparator.h"

#include <gtest/gtest.h>

namespace veltrum {
namespace {

TEST(Stem, NamesInModelOrder) {
  std::vector<std::string_view> names;
  for (Stem stem : kStems) names.push_back(stem_name(stem));
  EXPECT_EQ(names, (std::vector<std::string_view>{"drums", "bass", "other", "vocals", "guitar", "piano"}));
}

TEST(PassthroughSeparator, EveryStemIsACopyOfTheInput) {
  AudioBuffer input{{{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}, {0.7f, 0.8f}}, 22050};
  std::vector<float> progress;
  auto stems = PassthroughSeparator().separate_with_progress(input, [&](float p) { progress.push_back(p); });
  ASSERT_TRUE(stems);
  ASSERT_EQ(stems->size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ((*stems)[i].first, kStems[i]);
    EXPECT_EQ((*stems)[i].second.channels, input.channels);
    EXPECT_EQ((*stems)[i].second.sample_rate, 22050u);
  }
  EXPECT_EQ(progress, std::vector<float>{1.0f});

  // Binding the temporary to a const reference keeps it alive to the end of the test, so the call
  // through it is valid.
  const Separator& plain = PassthroughSeparator();
  auto quiet = plain.separate(input);
  ASSERT_TRUE(quiet);
  EXPECT_EQ(quiet->back().second.channels, input.channels);
}

}  // namespace
}  // namespace veltrum
