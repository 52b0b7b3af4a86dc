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
#include "platform/temporary_file_name.h"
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

// open(), tried again when a signal cuts it short unless that signal was a
// console interrupt: opening a FIFO waits for the other end.
int openUnlessInterrupted(const std::string& native, int flags, mode_t mode = 0) {
  for (;;) {
    int fd = ::open(native.c_str(), flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
    throwIfInterrupted();
  }
}

// Closes `fd` at the end of a scope, whatever happens.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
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

// A new file beside a target path, created exclusively under a fresh name
// with the mode an ordinary new file gets (0666 less the umask). Unless
// moved onto the target, it is closed and removed at the end of its scope.
class TemporaryFile {
 public:
  // `path` is the target as the failure texts name it, `native` as the OS
  // takes it.
  TemporaryFile(const std::string& path, const std::string& native) {
    for (int attempt = 1;; ++attempt) {
      std::string name = temporaryFileNameBeside(native);
      fd_ = openUnlessInterrupted(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ >= 0) {
        name_ = std::move(name);
        return;
      }
      if (errno != EEXIST || attempt == kAttempts) {
        failWithErrno(path, "cannot open for writing", errno);
      }
    }
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!name_.empty()) ::unlink(name_.c_str());
  }
  int get() const { return fd_; }

  // Closes the file and renames it to `native`, replacing the entry there
  // unless that is a directory or a link to one.
  void moveOnto(const std::string& path, const std::string& native) {
    int r = ::close(fd_);
    fd_ = -1;
    if (r != 0) failWithErrno(path, "cannot write", errno);
    struct stat info;
    if (::stat(native.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
      failWithErrno(path, "cannot write", EISDIR);
    if (::rename(name_.c_str(), native.c_str()) != 0) failWithErrno(path, "cannot write", errno);
    name_.clear();
  }

 private:
  static constexpr int kAttempts = 100;  // names drawn before a clash counts as a failure

  int fd_ = -1;
  std::string name_;  // empty once moved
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
    FileDescriptor fd(openUnlessInterrupted(nativePath(path), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) failWithErrno(path, "cannot open for reading", errno);
    return failingWhenOutOfMemory(path, "cannot read", [&] {
      std::string bytes = readAll(fd, path);
      if (int error = fd.close()) failWithErrno(path, "cannot read", error);
      Conversion c = TextEncoding::platformDefault().decode(std::move(bytes));
      if (!c.error.empty()) throw Failure(path + ": cannot read: " + c.error);
      return std::move(c.text);
    });
  }

  void writeText(const std::string& path, std::string_view text) override {
    throwIfInterrupted();
    std::string native = nativePath(path);
    FileDescriptor fd(
        openUnlessInterrupted(native, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0) failWithErrno(path, "cannot open for writing", errno);
    writeEncoded(fd.get(), text, path);
    if (int error = fd.close()) failWithErrno(path, "cannot write", error);
  }

  void saveText(const std::string& path, std::string_view text) override {
    throwIfInterrupted();
    std::string native = nativePath(path);
    TemporaryFile file(path, native);
    writeEncoded(file.get(), text, path);
    file.moveOnto(path, native);
  }

 private:
  // The whole content of `fd`, read straight into the string, sized from
  // the file's size and grown if the file turns out longer; one read more
  // sees the end.
  static std::string readAll(FileDescriptor& fd, const std::string& path) {
    std::string bytes;
    struct stat info;
    std::size_t capacity = 65536;
    if (::fstat(fd.get(), &info) == 0 && info.st_size > 0) {
      capacity = static_cast<std::size_t>(info.st_size) + 1;
    }
    std::size_t size = 0;
    for (;;) {
      throwIfInterrupted();
      if (size == bytes.size()) bytes.resize(std::max(capacity, 2 * size));
      ssize_t n = ::read(fd.get(), bytes.data() + size, bytes.size() - size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failWithErrno(path, "cannot read", errno);
      if (n == 0) break;
      size += static_cast<std::size_t>(n);
    }
    bytes.resize(size);
    return bytes;
  }

  // Encodes `text` and writes it to `fd` a piece at a time, so that a large
  // text (the report) is not held a second time in encoded form. What
  // precedes an unencodable character is still written, and the failure
  // follows.
  static void writeEncoded(int fd, std::string_view text, const std::string& path) {
    std::string_view rest = text;
    while (!rest.empty()) {
      std::string_view piece = rest.substr(0, pieceSize(rest));
      Conversion c = failingWhenOutOfMemory(
          path, "cannot write", [&] { return TextEncoding::platformDefault().encode(piece); });
      writeAll(fd, c.text, path);
      if (!c.error.empty()) throw Failure(path + ": cannot write: " + c.error);
      rest.remove_prefix(piece.size());
    }
  }

  // The size of the next piece of `text` to encode: about 64 KiB, ending
  // before a byte that begins a character, so that no character is split.
  static std::size_t pieceSize(std::string_view text) {
    constexpr std::size_t kPiece = 65536;
    if (text.size() <= kPiece) return text.size();
    std::size_t end = kPiece;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return end > 0 ? end : kPiece;
  }

  static void writeAll(int fd, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
      throwIfInterrupted();
      ssize_t n = ::write(fd, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failWithErrno(path, "cannot write", errno);
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
};

}  // namespace

std::unique_ptr<FileSystem> makeRealFileSystem() { return std::make_unique<PosixFileSystem>(); }
