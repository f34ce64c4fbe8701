/*
 * Keeps the text and the reverb settings of a room together in one constant table, which the
 * lookups index by enumeration value. The rows must therefore stay in the order of the
 * enumerators.
 */
#include "SpatialEnvironment.h"

namespace pelorin::audio {
namespace {

struct Row {
  std::string_view raw;
  RoomReverbParameters parameters;
};

// Indexed by the enumeration's value.
constexpr std::array<Row, 9> kRows = {{
    {"Sala pequena", {0.4f, 0.2f, 0.001f, 0.013f, -3.0f}},
    {"Sala mediana", {0.8f, 0.5f, 0.002f, 0.025f, -2.0f}},
    {"Sala grande", {1.5f, 1.0f, 0.005f, 0.04f, -1.0f}},
    {"Auditorio mediano", {2.5f, 1.5f, 0.008f, 0.06f, 0.0f}},
    {"Auditorio grande", {4.0f, 2.0f, 0.012f, 0.08f, 0.0f}},
    {"Catedral", {6.0f, 3.0f, 0.02f, 0.1f, 0.0f}},
    {"Plate", {1.0f, 0.8f, 0.001f, 0.008f, -2.0f}},
    {"Camara mediana", {1.2f, 0.7f, 0.003f, 0.03f, -1.0f}},
    {"Camara grande", {2.0f, 1.2f, 0.006f, 0.05f, 0.0f}},
}};

}  // namespace

// The index is not range-checked, so the value must be one of the enumerators. The view points at
// a string literal and stays valid for the whole run.
std::string_view rawValue(SpatialEnvironment environment) { return kRows[static_cast<std::size_t>(environment)].raw; }

// "Plate" matches row 6 and gives plate, while "plate" or an empty text gives no value.
std::optional<SpatialEnvironment> spatialEnvironmentFromRaw(std::string_view raw) {
  for (SpatialEnvironment e : kAllSpatialEnvironments)
    if (rawValue(e) == raw) return e;
  return std::nullopt;
}

RoomReverbParameters roomReverbParameters(SpatialEnvironment environment) {
  return kRows[static_cast<std::size_t>(environment)].parameters;
}

}  // namespace pelorin::audio
