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

// Opens `path` for writing from its start (made when missing, emptied when
// there), provided it is a regular file: with O_NOFOLLOW, so a link of that
// name is refused (`notRegular`) rather than written through, and with
// O_NONBLOCK, so a FIFO without a reader cannot make the open wait; the
// type is checked on the descriptor. `opened` means `fd` is open for
// writing (in blocking mode again) and the caller's to close; `missing` is
// never the result.
RegularOpen createRegularFile(const char* path, int& fd, int& error);
