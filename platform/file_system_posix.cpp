// FileSystem on POSIX: whole-file reads and writes with open/read/write, text
// in the locale's encoding, no line-end translation.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/text_encoding.h"

namespace {

[[noreturn]] void failWithErrno(const std::string& path, const char* what, int error) {
  throw Failure(path + ": " + what + ": " + std::strerror(error));
}

// The path as the OS takes it.
std::string nativePath(const std::string& path) {
  Conversion c = TextEncoding::platformDefault().encode(path);
  if (!c.error.empty()) throw Failure(path + ": cannot use as a file name: " + c.error);
  return c.text;
}

// Closes `fd` at the end of a scope, whatever happens.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and returns close's error, or 0.
  int close() {
    int r = ::close(fd_);
    fd_ = -1;
    return r == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

class PosixFileSystem : public FileSystem {
 public:
  bool isFile(const std::string& path) override {
    throwIfInterrupted();
    struct stat info;
    std::string native;
    try {
      native = nativePath(path);
    } catch (const Failure&) {
      return false;  // a name the file system cannot hold names no file
    }
    return ::stat(native.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
  }

  std::string readText(const std::string& path) override {
    throwIfInterrupted();
    FileDescriptor fd(::open(nativePath(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) failWithErrno(path, "cannot open for reading", errno);
    // Read straight into the string, sized from the file's size and grown
    // if the file turns out longer; one read more sees the end.
    std::string bytes;
    struct stat info;
    std::size_t capacity = 65536;
    if (::fstat(fd.get(), &info) == 0 && info.st_size > 0) {
      capacity = static_cast<std::size_t>(info.st_size) + 1;
    }
    std::size_t size = 0;
    for (;;) {
      if (size == bytes.size()) bytes.resize(std::max(capacity, 2 * size));
      ssize_t n = ::read(fd.get(), bytes.data() + size, bytes.size() - size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failWithErrno(path, "cannot read", errno);
      if (n == 0) break;
      size += static_cast<std::size_t>(n);
    }
    bytes.resize(size);
    if (int error = fd.close()) failWithErrno(path, "cannot read", error);
    Conversion c = TextEncoding::platformDefault().decode(std::move(bytes));
    if (!c.error.empty()) throw Failure(path + ": cannot read: " + c.error);
    return std::move(c.text);
  }

  void writeText(const std::string& path, std::string_view text) override {
    throwIfInterrupted();
    std::string native = nativePath(path);
    FileDescriptor fd(::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0) failWithErrno(path, "cannot open for writing", errno);
    // Encoded and written a piece at a time, so that a large text (the
    // report) is not held a second time in encoded form. What precedes an
    // unencodable character is still written, and the failure follows.
    std::string_view rest = text;
    while (!rest.empty()) {
      std::string_view piece = rest.substr(0, pieceSize(rest));
      Conversion c = TextEncoding::platformDefault().encode(piece);
      writeAll(fd, c.text, path);
      if (!c.error.empty()) {
        if (int error = fd.close()) failWithErrno(path, "cannot write", error);
        throw Failure(path + ": cannot write: " + c.error);
      }
      rest.remove_prefix(piece.size());
    }
    if (int error = fd.close()) failWithErrno(path, "cannot write", error);
  }

 private:
  // The size of the next piece of `text` to encode: about 64 KiB, ending
  // before a byte that begins a character, so that no character is split.
  static std::size_t pieceSize(std::string_view text) {
    constexpr std::size_t kPiece = 65536;
    if (text.size() <= kPiece) return text.size();
    std::size_t end = kPiece;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return end > 0 ? end : kPiece;
  }

  static void writeAll(FileDescriptor& fd, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
      ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failWithErrno(path, "cannot write", errno);
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
};

}  // namespace

std::unique_ptr<FileSystem> makeRealFileSystem() { return std::make_unique<PosixFileSystem>(); }
