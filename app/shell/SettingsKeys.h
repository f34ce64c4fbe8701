#pragma once
// The user-defaults keys of the program, in one place.
namespace pelorin::shell::keys {

inline constexpr const char* kOnboardingCompleted = "onboardingCompleted";
inline constexpr const char* kCheckForUpdates = "checkForUpdates";
inline constexpr const char* kApiEnabled = "apiEnabled";
inline constexpr const char* kUiScale = "uiScale";          // number, default 1.0
inline constexpr const char* kSidebarWidth = "sidebarWidth";  // number, default 280
// Where older versions kept the control-API token in the clear; moved into
// the keychain once and removed.
inline constexpr const char* kLegacyApiToken = "apiToken";

}  // namespace pelorin::shell::keys
