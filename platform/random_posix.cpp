// The random source on POSIX: getrandom(2), from the kernel's pool.
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/failure.h"
#include "platform/random.h"

void fillRandom(void* bytes, std::size_t size) {
  char* next = static_cast<char*>(bytes);
  while (size > 0) {
    const ssize_t got = ::getrandom(next, size, 0);
    if (got < 0) {
      // A signal may interrupt the call before it delivers anything, so the same request is
      // repeated.
      if (errno == EINTR) continue;
      throw Failure(std::string("cannot read the system's random source: ") + std::strerror(errno));
    }
    // getrandom may return fewer bytes than asked for; the loop fetches the rest.
    next += got;
    size -= static_cast<std::size_t>(got);
  }
}
