#pragma once
// Waits for a condition with the test's event loop turning (its D-Bus
// services and processes go on answering), polling every 50 ms.
#include <QTest>

#include <chrono>

namespace pelorin::testing {

// False when `ms` passed first.
template <typename Pred>
bool waitFor(Pred done, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QTest::qWait(50);
  }
  return true;
}

}  // namespace pelorin::testing
