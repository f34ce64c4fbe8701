#pragma once
// A disk that fills up, without privileges: while a FileSizeLimit lives, no
// file of this process grows past `bytes`. A write there fails (EFBIG) and
// writes nothing past the limit, as one to a full disk fails with ENOSPC.
// Other files the process writes meanwhile must stay smaller.
#include <sys/resource.h>

#include <csignal>

namespace pelorin::recording::test {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending the process
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limited = previous_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousSignal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previousSignal_)(int) = SIG_DFL;
};

}  // namespace pelorin::recording::test
