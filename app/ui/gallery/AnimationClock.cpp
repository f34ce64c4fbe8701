/*
 * Time moves in whole 16 ms frames, with pending events run before each and after the last, so
 * settle(1000) advances 63 frames, 1008 ms.
 */
#include "AnimationClock.h"

#include <QCoreApplication>

namespace pelorin::ui::gallery {

namespace {
constexpr int kFrame = 16;
}

AnimationClock::AnimationClock() { install(); }

AnimationClock::~AnimationClock() { uninstall(); }

void AnimationClock::settle(int milliseconds) {
  for (int passed = 0; passed < milliseconds; passed += kFrame) {
    QCoreApplication::processEvents();
    elapsed_ += kFrame;
    advanceAnimation();
  }
  QCoreApplication::processEvents();
}

}  // namespace pelorin::ui::gallery
