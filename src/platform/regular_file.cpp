// Opening only a regular file, to read or to write: its type is looked at
// before the open, and again on the descriptor, in case the name was
// replaced in between; the open itself never waits (a FIFO without a
// writer, or without a reader, would block it).
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

RegularOpen createRegularFile(const char* path, int& fd, int& error) {
  fd = -1;
  error = 0;
  struct stat info {};
  // A special file is told apart before the open, which would empty or
  // wake it; the open itself makes sure of the rest.
  if (::lstat(path, &info) == 0 && !S_ISREG(info.st_mode)) return RegularOpen::notRegular;
  const int opened = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (opened < 0) {
    error = errno;
    // ELOOP: a link made since; ENXIO: a FIFO with no reader.
    return error == ELOOP || error == ENXIO ? RegularOpen::notRegular : RegularOpen::failed;
  }
  if (::fstat(opened, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(opened);
    return RegularOpen::notRegular;
  }
  ::fcntl(opened, F_SETFL, ::fcntl(opened, F_GETFL) & ~O_NONBLOCK);
  fd = opened;
  return RegularOpen::opened;
}

RegularOpen openRegularFile(const char* path, int& fd, int& error) {
  fd = -1;
  error = 0;
  struct stat info {};
  if (::stat(path, &info) != 0) {
    error = errno;
    return error == ENOENT ? RegularOpen::missing : RegularOpen::failed;
  }
  if (!S_ISREG(info.st_mode)) return RegularOpen::notRegular;
  const int opened = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (opened < 0) {
    error = errno;
    return error == ENOENT ? RegularOpen::missing : RegularOpen::failed;
  }
  if (::fstat(opened, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(opened);
    return RegularOpen::notRegular;
  }
  fd = opened;
  return RegularOpen::opened;
}
