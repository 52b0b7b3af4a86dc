// FileSystem on POSIX: whole-file reads and writes with open/read/write, text
// in the locale's encoding, no line-end translation.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    std::string bytes;
    struct stat info;
    if (::fstat(fd.get(), &info) == 0 && info.st_size > 0) {
      bytes.reserve(static_cast<std::size_t>(info.st_size));
    }
    char buffer[65536];
    for (;;) {
      ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failWithErrno(path, "cannot read", errno);
      if (n == 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    if (int error = fd.close()) failWithErrno(path, "cannot read", error);
    Conversion c = TextEncoding::platformDefault().decode(bytes);
    if (!c.error.empty()) throw Failure(path + ": cannot read: " + c.error);
    return std::move(c.text);
  }

  void writeText(const std::string& path, std::string_view text) override {
    throwIfInterrupted();
    std::string native = nativePath(path);
    // Encoded before the file is opened; what precedes an unencodable
    // character is still written, and the failure follows.
    Conversion c = TextEncoding::platformDefault().encode(text);
    FileDescriptor fd(::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0) failWithErrno(path, "cannot open for writing", errno);
    std::string_view rest = c.text;
    while (!rest.empty()) {
      ssize_t n = ::write(fd.get(), rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failWithErrno(path, "cannot write", errno);
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    if (int error = fd.close()) failWithErrno(path, "cannot write", error);
    if (!c.error.empty()) throw Failure(path + ": cannot write: " + c.error);
  }
};

}  // namespace

std::unique_ptr<FileSystem> makeRealFileSystem() { return std::make_unique<PosixFileSystem>(); }
