// The random source on Windows: BCryptGenRandom with the system's preferred
// generator.
#include <windows.h>
// bcrypt.h needs the types of windows.h.
#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/failure.h"
#include "platform/random.h"

void fillRandom(void* bytes, std::size_t size) {
  unsigned char* next = static_cast<unsigned char*>(bytes);
  while (size > 0) {
    const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(size, 1 << 20));
    const NTSTATUS status = BCryptGenRandom(nullptr, next, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status != 0) {
      char code[16];
      std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
      throw Failure(
          std::string(
              "cannot read the system's random source: BCryptGenRandom failed with status ") +
          code);
    }
    next += chunk;
    size -= chunk;
  }
}
