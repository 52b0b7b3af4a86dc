// Standard output on POSIX, through stdio: line-buffered on a terminal and
// fully buffered otherwise, as the C library sets it up.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/failure.h"
#include "platform/process.h"
#include "platform/text_encoding.h"

namespace {

class StandardOutput : public Console {
 public:
  void write(std::string_view text) override {
    throwIfInterrupted();
    Conversion c = TextEncoding::platformDefault().encode(text);
    if (!c.error.empty()) throw Failure("standard output: cannot write: " + c.error);
    errno = 0;
    if (std::fwrite(c.text.data(), 1, c.text.size(), stdout) != c.text.size()) fail();
  }

  // No interrupt check here: the end of an interrupted run still flushes.
  void flush() override {
    errno = 0;
    if (std::fflush(stdout) != 0) fail();
  }

 private:
  [[noreturn]] static void fail() {
    int error = errno;
    std::clearerr(stdout);
    if (error == EPIPE) throw Failure("standard output: broken pipe", Failure::Kind::kBrokenPipe);
    throw Failure(std::string("standard output: cannot write: ") + std::strerror(error));
  }
};

}  // namespace

std::unique_ptr<Console> makeStandardOutput() { return std::make_unique<StandardOutput>(); }
