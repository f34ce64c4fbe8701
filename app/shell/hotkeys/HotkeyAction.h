/*
 * Names the actions a shortcut can trigger and converts between an action and its title in both
 * directions. The titles are held only in rawValue; the reverse lookup calls it for each listed
 * action, so no second table of strings has to be kept in step.
 */
#pragma once
// The shortcut actions, whose raw values are their Spanish titles.
#include <array>
#include <optional>
#include <string_view>

namespace pelorin::shell {

enum class HotkeyAction {
  toggleEQ,
  volumeUp,
  volumeDown,
  toggleMute,
  nextPreset,
  previousPreset,
  toggleRecording,
  toggleSpatialAudio,
};

// An action left out of this list would still have a title, but the reverse lookup would not find
// it.
inline constexpr std::array<HotkeyAction, 8> kAllHotkeyActions = {
    HotkeyAction::toggleEQ,   HotkeyAction::volumeUp,       HotkeyAction::volumeDown,
    HotkeyAction::toggleMute, HotkeyAction::nextPreset,     HotkeyAction::previousPreset,
    HotkeyAction::toggleRecording, HotkeyAction::toggleSpatialAudio};

constexpr std::string_view rawValue(HotkeyAction action) {
  switch (action) {
    case HotkeyAction::toggleEQ: return "Activar/desactivar ecualizador";
    case HotkeyAction::volumeUp: return "Subir volumen";
    case HotkeyAction::volumeDown: return "Bajar volumen";
    case HotkeyAction::toggleMute: return "Silenciar";
    case HotkeyAction::nextPreset: return "Siguiente preset";
    case HotkeyAction::previousPreset: return "Preset anterior";
    case HotkeyAction::toggleRecording: return "Iniciar/detener grabacion";
    case HotkeyAction::toggleSpatialAudio: return "Activar/desactivar audio espacial";
  }
  return {};
}

// The comparison is exact: "Bajar volumen" gives volumeDown, while "bajar volumen" gives no
// action.
constexpr std::optional<HotkeyAction> hotkeyActionFromRawValue(std::string_view raw) {
  for (const auto action : kAllHotkeyActions)
    if (rawValue(action) == raw) return action;
  return std::nullopt;
}

}  // namespace pelorin::shell
