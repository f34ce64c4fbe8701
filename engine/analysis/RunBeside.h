#pragma once
// Starts a piece of work on a thread of its own, for measurements that read
// the same song and share nothing they change. Where no thread can be
// started, the work runs on the thread that asks for its result, when it
// asks: the result is the same either way.
#include <future>
#include <system_error>
#include <utility>

namespace veltrum {

template <typename Work>
auto run_beside(Work work) {
  try {
    return std::async(std::launch::async, work);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, std::move(work));
  }
}

}  // namespace veltrum
