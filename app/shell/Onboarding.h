#pragma once
// What start-up needs of the first-run onboarding: a window that is shown,
// and that reports either its completion ("onboardingCompleted" is then
// set) or that it was closed without finishing.
#include <functional>

namespace pelorin::shell {

class Onboarding {
 public:
  virtual ~Onboarding() = default;
  virtual void show() = 0;

  std::function<void()> onComplete;
  std::function<void()> onClosedWithoutFinishing;
};

}  // namespace pelorin::shell
