// Standard output on Windows: the process's output handle written with
// WriteFile, through a buffer of our own that makes it a text stream (a line
// feed goes out as carriage return and line feed) and that is flushed at each
// line end on a console and only when full otherwise.
#include <windows.h>

#include "platform/console.h"
#include "platform/console_windows.h"
#include "platform/failure.h"
#include "platform/line_ends_windows.h"
#include "platform/process.h"
#include "platform/text_encoding.h"
#include "platform/wide_text_windows.h"

namespace {

constexpr std::size_t kBufferSize = 4096;

class StandardOutput : public Console {
 public:
  StandardOutput() : handle_(GetStdHandle(STD_OUTPUT_HANDLE)) {
    // A console answers GetConsoleMode; NUL, files and pipes do not.
    DWORD mode;
    console_ =
        handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE && GetConsoleMode(handle_, &mode);
  }

  void write(std::string_view text) override {
    throwIfInterrupted();
    Conversion c = TextEncoding::platformDefault().encode(withCrLf(text));
    if (!c.error.empty()) throw Failure("standard output: cannot write: " + c.error);
    buffer_ += c.text;
    bool lineEnd = text.find('\n') != std::string_view::npos;
    if ((console_ && lineEnd) || buffer_.size() >= kBufferSize) writeBuffer();
  }

  // What has been written goes out even when the run has been interrupted:
  // the run ends with a flush, and an interrupted run is flushed too.
  void flush() override {
    writeBuffer();
    throwIfInterrupted();
  }

 private:
  void writeBuffer() {
    std::string_view rest = buffer_;
    while (!rest.empty()) {
      DWORD n = 0;
      if (!WriteFile(handle_, rest.data(), static_cast<DWORD>(rest.size()), &n, nullptr)) {
        DWORD error = GetLastError();
        buffer_.clear();
        if (isBrokenPipe(error)) {
          throw Failure("standard output: broken pipe", Failure::Kind::kBrokenPipe);
        }
        throw Failure("standard output: cannot write: " + errorText(error));
      }
      rest.remove_prefix(n);
    }
    buffer_.clear();
  }

  HANDLE handle_;
  bool console_ = false;
  std::string buffer_;
};

}  // namespace

std::unique_ptr<Console> makeStandardOutput() { return std::make_unique<StandardOutput>(); }
