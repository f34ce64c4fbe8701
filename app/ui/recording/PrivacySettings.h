#pragma once
// Opens the desktop's privacy settings, where screen capture is allowed or
// refused. Asked over the session bus; without a settings program nothing
// happens (the panel re-reads the permission at its next appearance).
namespace pelorin::ui::recording {

void openScreenCapturePrivacySettings();

}  // namespace pelorin::ui::recording
