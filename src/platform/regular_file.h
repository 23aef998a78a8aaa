// Opening a file for reading only when it is a regular file: a FIFO, a
// device, a socket or a folder of that name is never opened for its data,
// so reading can neither block nor touch a device.
#pragma once

enum class RegularOpen {
  opened,      // `fd` is open for reading
  missing,     // nothing of that name (or a link to nothing)
  notRegular,  // a folder, FIFO, device or socket
  failed,      // the open failed; `error` holds errno
};

// Opens `path` (following a link to a regular file) read-only. The
// descriptor in `fd` is the caller's to close when the result is `opened`.
RegularOpen openRegularFile(const char* path, int& fd, int& error);
