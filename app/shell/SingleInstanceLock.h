#pragma once
// The lock file of the one-copy guard, "pelorin.lock" in the user's
// private folder. The lock is the kernel's (flock) on the open file, held
// for as long as this process keeps it open: it ends with the process,
// however the process ends, so nothing the file holds says whether a copy
// runs. Whatever sits at the path and is not such a file held by a live
// process is stale and replaced: a file of any content, a folder, a
// socket, a FIFO, a link of any kind. The path is never opened in a way
// that blocks, and nothing is read from it.
#include <filesystem>

namespace pelorin::shell {

class SingleInstanceLock {
 public:
  explicit SingleInstanceLock(std::filesystem::path path);
  ~SingleInstanceLock();
  SingleInstanceLock(const SingleInstanceLock&) = delete;
  SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

  enum class Take {
    taken,     // this process holds the lock
    held,      // a live process holds it
    unusable,  // no lock can be made here (a read-only or missing folder)
  };
  Take take();

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

}  // namespace pelorin::shell
