// Process matters on POSIX: the locale, SIGPIPE and SIGINT, argv, and the
// end of the run.
#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <string_view>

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
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
}

std::string programName(int argc, char** argv) {
  return withoutDirectory(argc > 0 && argv[0] ? argv[0] : "quorlings");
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

void writeFailureLine(const std::string& text) {
  std::string line = encodeForConsole(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}
