// FileSystem on Windows: whole-file reads and writes through the wide file
// APIs, as text files: the platform's default code page, and carriage return
// and line feed for each line feed.
#include <windows.h>

#include <algorithm>

#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/line_ends_windows.h"
#include "platform/process.h"
#include "platform/text_encoding.h"
#include "platform/wide_text_windows.h"

namespace {

[[noreturn]] void failWithError(const std::string& path, const char* what, DWORD error) {
  throw Failure(path + ": " + what + ": " + errorText(error));
}

// Closes a file handle at the end of a scope, whatever happens.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() {
    if (valid()) CloseHandle(handle_);
  }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  // Closes now and returns the error of closing, or 0.
  DWORD close() {
    BOOL ok = CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return ok ? 0 : GetLastError();
  }

 private:
  HANDLE handle_;
};

class WindowsFileSystem : public FileSystem {
 public:
  bool isFile(const std::string& path) override {
    throwIfInterrupted();
    // No access rights asked for, everything shared, and backup semantics so
    // that a directory opens as well and can be told apart.
    FileHandle file(CreateFileW(widen(path).c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) return false;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file.get(), &info)) return false;
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }

  std::string readText(const std::string& path) override {
    throwIfInterrupted();
    FileHandle file(CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) failWithError(path, "cannot open for reading", GetLastError());
    std::string bytes;
    LARGE_INTEGER size;
    if (GetFileSizeEx(file.get(), &size) && size.QuadPart > 0) {
      bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    }
    char buffer[65536];
    for (;;) {
      DWORD n = 0;
      if (!ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr)) {
        failWithError(path, "cannot read", GetLastError());
      }
      if (n == 0) break;
      bytes.append(buffer, n);
    }
    if (DWORD error = file.close()) failWithError(path, "cannot read", error);
    Conversion c = TextEncoding::platformDefault().decode(withoutCrLf(bytes));
    if (!c.error.empty()) throw Failure(path + ": cannot read: " + c.error);
    return std::move(c.text);
  }

  void writeText(const std::string& path, std::string_view text) override {
    throwIfInterrupted();
    // Encoded before the file is opened; what precedes an unencodable
    // character is still written, and the failure follows.
    Conversion c = TextEncoding::platformDefault().encode(withCrLf(text));
    FileHandle file(CreateFileW(widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) failWithError(path, "cannot open for writing", GetLastError());
    std::string_view rest = c.text;
    while (!rest.empty()) {
      DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1u << 20));
      DWORD n = 0;
      if (!WriteFile(file.get(), rest.data(), chunk, &n, nullptr)) {
        failWithError(path, "cannot write", GetLastError());
      }
      rest.remove_prefix(n);
    }
    if (DWORD error = file.close()) failWithError(path, "cannot write", error);
    if (!c.error.empty()) throw Failure(path + ": cannot write: " + c.error);
  }
};

}  // namespace

std::unique_ptr<FileSystem> makeRealFileSystem() { return std::make_unique<WindowsFileSystem>(); }
