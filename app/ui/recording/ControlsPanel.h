#pragma once
// The floating recording controls as the recording panel sees them: shown
// when a screen recording it started runs, hidden when it stops it.
namespace pelorin::ui::recording {

class ControlsPanel {
 public:
  virtual ~ControlsPanel() = default;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual bool isShown() const = 0;
};

}  // namespace pelorin::ui::recording
