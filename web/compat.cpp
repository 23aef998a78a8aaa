// What the C library of emscripten 3.1.6 lacks and the core calls:
// getrandom, from the browser's random source through getentropy.
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

extern "C" ssize_t getrandom(void* buffer, std::size_t length, unsigned /*flags*/) {
  // getentropy gives at most 256 bytes a call.
  auto* bytes = static_cast<unsigned char*>(buffer);
  for (std::size_t done = 0; done < length;) {
    const std::size_t part = length - done < 256 ? length - done : 256;
    if (getentropy(bytes + done, part) != 0) return done == 0 ? -1 : static_cast<ssize_t>(done);
    done += part;
  }
  return static_cast<ssize_t>(length);
}
