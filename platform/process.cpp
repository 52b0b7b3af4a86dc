// The portable end of a run: exit statuses and the failure line.
#include "platform/process.h"

#include "platform/console.h"
#include "platform/failure.h"

std::string withoutDirectory(std::string invoked) {
  std::size_t slash = invoked.find_last_of("/\\");
  if (slash != std::string::npos) invoked.erase(0, slash + 1);
  return invoked;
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
  if (failure.kind() == Failure::Kind::kInterrupted) return 252;
  if (failure.kind() == Failure::Kind::kBrokenPipe) return 0;
  writeFailureLine(program + ": " + failure.what());
  return 1;
}

int endRun(Console& out) {
  flushIgnoringFailure(out);
  return interruptRequested() ? 252 : 0;
}
