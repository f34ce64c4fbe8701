/*
 * Lists the reverb environments as strings and turns a chosen index back into an environment
 * through the same array, so both directions share one order.
 */
#include "SpatialRooms.h"

#include "SpatialAudioEngine.h"

namespace pelorin::ui {

QStringList SpatialRooms::names() {
  QStringList list;
  for (auto room : audio::kAllSpatialEnvironments) {
    const auto raw = audio::rawValue(room);
    list << QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
  }
  return list;
}

void SpatialRooms::choose(QObject* spatialAudio, int index) {
  auto* settings = qobject_cast<audio::SpatialAudioEngine*>(spatialAudio);
  // The index must be checked before the cast to an unsigned type.
  if (!settings || index < 0 || index >= static_cast<int>(audio::kAllSpatialEnvironments.size())) return;
  settings->setEnvironment(audio::kAllSpatialEnvironments[static_cast<std::size_t>(index)]);
}

}  // namespace pelorin::ui
