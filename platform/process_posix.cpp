// Process matters on POSIX: the locale, SIGPIPE and SIGINT, argv, and the
// end of the run.
#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <string_view>

#include "platform/console.h"
#include "platform/failure.h"
#include "platform/process.h"
#include "platform/text_encoding.h"

namespace {

volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int) { interrupted = 1; }

// `text` in the platform encoding, with '?' for each character it lacks:
// the failure line must get out whatever it holds.
std::string encodeForConsole(std::string_view text) {
  const TextEncoding& encoding = TextEncoding::platformDefault();
  std::string bytes;
  while (!text.empty()) {
    Conversion c = encoding.encode(text);
    bytes += c.text;
    if (c.error.empty()) break;
    bytes += '?';
    std::size_t skip = c.consumed + 1;
    while (skip < text.size() && (static_cast<unsigned char>(text[skip]) & 0xC0) == 0x80) ++skip;
    text.remove_prefix(std::min(skip, text.size()));
  }
  return bytes;
}

}  // namespace

void startProcess() {
  std::setlocale(LC_CTYPE, "");
  std::signal(SIGPIPE, SIG_IGN);
  struct sigaction action = {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
}

std::string programName(int argc, char** argv) {
  std::string_view invoked = argc > 0 && argv[0] ? argv[0] : "quorlings";
  std::size_t slash = invoked.find_last_of("/\\");
  if (slash != std::string_view::npos) invoked.remove_prefix(slash + 1);
  return std::string(invoked);
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    Conversion c = TextEncoding::platformDefault().decode(argv[i]);
    if (!c.error.empty()) throw Failure("argument " + std::to_string(i) + ": " + c.error);
    arguments.push_back(std::move(c.text));
  }
  return arguments;
}

bool interruptRequested() { return interrupted != 0; }

void throwIfInterrupted() {
  if (interruptRequested()) throw Failure("interrupted", Failure::Kind::kInterrupted);
}

int endRunWithFailure(const std::string& program, const Failure& failure, Console& out) {
  try {
    out.flush();
  } catch (const Failure&) {
    // The run ends anyway; the failure line still has to get out.
  }
  if (failure.kind() == Failure::Kind::kInterrupted) return 252;
  if (failure.kind() == Failure::Kind::kBrokenPipe) return 0;
  std::string line = program + ": " + encodeForConsole(failure.what()) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  return 1;
}

int endRun(Console& out) {
  try {
    out.flush();
  } catch (const Failure&) {
    // A failure of the last flush leaves the status as it is.
  }
  return interruptRequested() ? 252 : 0;
}
