#pragma once
// The user-defaults keys of the program, in one place.
namespace pelorin::shell::keys {

inline constexpr const char* kOnboardingCompleted = "onboardingCompleted";
inline constexpr const char* kCheckForUpdates = "checkForUpdates";
inline constexpr const char* kApiEnabled = "apiEnabled";
inline constexpr const char* kUiScale = "uiScale";          // number, default 1.0
inline constexpr const char* kSidebarWidth = "sidebarWidth";  // number, default 280
// The control-API token while it is kept in the settings file: without a
// keychain, and until a keychain has taken it.
inline constexpr const char* kApiToken = "apiToken";

}  // namespace pelorin::shell::keys
