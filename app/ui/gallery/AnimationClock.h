#pragma once
// The gallery's animation time: Qt Quick's animations advance only when the
// gallery says so, so every picture shows its animations finished (a switch's
// colour, a fade, a slide) however slow or loaded the machine is, and an
// endless animation always shows the same frame.
#include <QAnimationDriver>

namespace pelorin::ui::gallery {

class AnimationClock : public QAnimationDriver {
 public:
  // Installs itself as the driver of every animation of the process.
  AnimationClock();
  ~AnimationClock() override;

  // Moves animation time forward by `milliseconds` in frame-sized steps,
  // letting events (and the layouts they settle) run after each step.
  void settle(int milliseconds = 1000);

  qint64 elapsed() const override { return elapsed_; }
  // The render loop's own ticks do not move time.
  void advance() override {}

 private:
  qint64 elapsed_ = 0;
};

}  // namespace pelorin::ui::gallery
