/*
 * Pins the fixed data behind the reverb rooms: the text of each room, the way back from text to
 * room, and the reverb values each room stands for. The tests compare literal copies, so a change
 * to any text or number has to be made here as well.
 */
#include "SpatialEnvironment.h"

#include <gtest/gtest.h>

namespace pelorin::audio {
namespace {

TEST(SpatialEnvironment, RawValuesInListOrderRoundTrip) {
  const char* expected[] = {"Sala pequena",     "Sala mediana", "Sala grande", "Auditorio mediano", "Auditorio grande",
                            "Catedral",         "Plate",        "Camara mediana", "Camara grande"};
  // Stops the test on a different size, as the loop would otherwise read past the nine expected
  // texts.
  ASSERT_EQ(kAllSpatialEnvironments.size(), 9u);
  for (std::size_t i = 0; i < kAllSpatialEnvironments.size(); ++i) {
    EXPECT_EQ(rawValue(kAllSpatialEnvironments[i]), expected[i]);
    EXPECT_EQ(spatialEnvironmentFromRaw(expected[i]), kAllSpatialEnvironments[i]);
  }
}

// Parsing neither trims nor folds case or accents: the stored texts are written without accents,
// so "Sala pequeña" is refused although "Sala pequena" parses. A mere beginning such as
// "Auditorio" gives no value either.
TEST(SpatialEnvironment, OnlyExactTextsParse) {
  for (const char* text : {"sala pequena", "Sala pequeña", "Cámara grande", "CATEDRAL", "plate", "Plate ", " Plate", "",
                           "Auditorio"})
    EXPECT_FALSE(spatialEnvironmentFromRaw(text).has_value()) << text;
}

// Columns are decay at 0 Hz, decay at Nyquist, shortest delay, longest delay and gain. Exact
// comparison of floats works here because the values are expected to be stored constants, not
// results of a calculation.
TEST(SpatialEnvironment, RoomParameterTable) {
  struct Row {
    SpatialEnvironment room;
    RoomReverbParameters p;
  };
  const Row rows[] = {
      {SpatialEnvironment::smallRoom, {0.4f, 0.2f, 0.001f, 0.013f, -3}},
      {SpatialEnvironment::mediumRoom, {0.8f, 0.5f, 0.002f, 0.025f, -2}},
      {SpatialEnvironment::largeRoom, {1.5f, 1.0f, 0.005f, 0.04f, -1}},
      {SpatialEnvironment::mediumHall, {2.5f, 1.5f, 0.008f, 0.06f, 0}},
      {SpatialEnvironment::largeHall, {4.0f, 2.0f, 0.012f, 0.08f, 0}},
      {SpatialEnvironment::cathedral, {6.0f, 3.0f, 0.02f, 0.1f, 0}},
      {SpatialEnvironment::plate, {1.0f, 0.8f, 0.001f, 0.008f, -2}},
      {SpatialEnvironment::mediumChamber, {1.2f, 0.7f, 0.003f, 0.03f, -1}},
      {SpatialEnvironment::largeChamber, {2.0f, 1.2f, 0.006f, 0.05f, 0}},
  };
  for (const Row& r : rows) {
    const auto p = roomReverbParameters(r.room);
    EXPECT_EQ(p.decayAt0Hz, r.p.decayAt0Hz);
    EXPECT_EQ(p.decayAtNyquist, r.p.decayAtNyquist);
    EXPECT_EQ(p.minDelay, r.p.minDelay);
    EXPECT_EQ(p.maxDelay, r.p.maxDelay);
    EXPECT_EQ(p.gain, r.p.gain);
  }
}

}  // namespace
}  // namespace pelorin::audio
