// A disk that fills up at a chosen size, for the tests of failed writes: a
// limit on the size of files this process writes. A write that would cross
// it writes up to the limit and the next one fails with EFBIG, as a full
// disk cuts a write short; its signal is ignored so the write just fails.
#pragma once

#include <sys/resource.h>

#include <csignal>

// Holds the limit for its lifetime and puts the previous one back after.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
};
