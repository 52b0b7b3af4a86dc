// The operating system's source of random bytes, for secrets such as hash
// keys that nothing outside the process may learn or guess.
#pragma once

#include <cstddef>

// Fills `size` bytes at `bytes` from the operating system's random source.
// A source that fails throws a Failure.
void fillRandom(void* bytes, std::size_t size);
