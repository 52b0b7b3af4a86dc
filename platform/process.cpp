// The portable end of a run: exit statuses and the failure line.
#include "platform/process.h"

#include "platform/console.h"
#include "platform/failure.h"

// Both kinds of slash count on every platform; a name without either is returned unchanged.
std::string withoutDirectory(std::string invoked) {
  std::size_t slash = invoked.find_last_of("/\\");
  if (slash != std::string::npos) invoked.erase(0, slash + 1);
  return invoked;
}

std::string withControlsEscaped(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    // Where char is signed, the bytes of non-ASCII UTF-8 are negative and would pass as below
    // 0x20, so the comparison is made unsigned.
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      escaped += "\\x";
      // The high half comes first: 0x1B gives the digits 1 and b, written "\x1b".
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 0xF];
    } else {
      escaped += c;
    }
  }
  return escaped;
}

void throwIfInterrupted() {
  if (interruptRequested()) throw Failure("interrupted", Failure::Kind::kInterrupted);
}

namespace {

void flushIgnoringFailure(Console& out) {
  try {
    out.flush();
  } catch (const Failure&) {
    // The run ends either way, with the status its end calls for.
  }
}

}  // namespace

int endRunWithFailure(const std::string& program, const Failure& failure, Console& out) {
  flushIgnoringFailure(out);
  // Asked after the flush, so that an interrupt arriving during it still counts, and before the
  // broken pipe, whose status 0 would hide it.
  if (failure.kind() == Failure::Kind::kInterrupted || interruptRequested()) return 252;
  if (failure.kind() == Failure::Kind::kBrokenPipe) return 0;
  writeFailureLine(withControlsEscaped(program + ": " + failure.what()));
  return 1;
}

int endRun(Console& out) {
  flushIgnoringFailure(out);
  return interruptRequested() ? 252 : 0;
}
