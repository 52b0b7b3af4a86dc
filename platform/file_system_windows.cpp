// FileSystem on Windows: whole-file reads and writes through the wide file
// APIs, as text files: the platform's default code page, and carriage return
// and line feed for each line feed.
#include <windows.h>

#include <algorithm>

#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/line_ends_windows.h"
#include "platform/process.h"
#include "platform/temporary_file_name.h"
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
    return failingWhenOutOfMemory(path, "cannot read", [&] {
      std::string bytes = readAll(file, path);
      if (DWORD error = file.close()) failWithError(path, "cannot read", error);
      Conversion c = TextEncoding::platformDefault().decode(withoutCrLf(bytes));
      if (!c.error.empty()) throw Failure(path + ": cannot read: " + c.error);
      return std::move(c.text);
    });
  }

  void writeText(const std::string& path, std::string_view text) override {
    throwIfInterrupted();
    // Encoded before the file is opened; what precedes an unencodable
    // character is still written, and the failure follows.
    Conversion c = encoded(path, text);
    FileHandle file(CreateFileW(widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) failWithError(path, "cannot open for writing", GetLastError());
    writeAll(file, c.text, path);
    if (DWORD error = file.close()) failWithError(path, "cannot write", error);
    if (!c.error.empty()) throw Failure(path + ": cannot write: " + c.error);
  }

  void saveText(const std::string& path, std::string_view text) override {
    throwIfInterrupted();
    // An unencodable character fails the save before any file is made.
    Conversion c = encoded(path, text);
    if (!c.error.empty()) throw Failure(path + ": cannot write: " + c.error);
    std::wstring target = widen(path);
    TemporaryFile file(path);
    writeAll(file.handle, c.text, path);
    if (DWORD error = file.handle.close()) failWithError(path, "cannot write", error);
    // A directory, or a link to one, stays as it is.
    DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      failWithError(path, "cannot write", ERROR_ACCESS_DENIED);
    if (!MoveFileExW(file.name.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      failWithError(path, "cannot write", GetLastError());
    }
    file.name.clear();
  }

 private:
  // A new file beside a target path, created exclusively under a fresh
  // name. Unless moved onto the target, it is closed and removed at the end
  // of its scope.
  struct TemporaryFile {
    explicit TemporaryFile(const std::string& path) : handle(createBeside(path, name)) {}
    ~TemporaryFile() {
      if (handle.valid()) handle.close();
      if (!name.empty()) DeleteFileW(name.c_str());
    }

    std::wstring name;  // set by createBeside; empty once moved
    FileHandle handle;

   private:
    static constexpr int kAttempts = 100;  // names drawn before a clash counts as a failure

    static HANDLE createBeside(const std::string& path, std::wstring& name) {
      for (int attempt = 1;; ++attempt) {
        std::wstring candidate = widen(temporaryFileNameBeside(path));
        HANDLE handle = CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
          name = std::move(candidate);
          return handle;
        }
        DWORD error = GetLastError();
        if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt == kAttempts) {
          failWithError(path, "cannot open for writing", error);
        }
      }
    }
  };

  // `text` with CR LF line ends in the platform's default encoding.
  static Conversion encoded(const std::string& path, std::string_view text) {
    return failingWhenOutOfMemory(path, "cannot write", [&] {
      return TextEncoding::platformDefault().encode(withCrLf(text));
    });
  }

  static std::string readAll(FileHandle& file, const std::string& path) {
    std::string bytes;
    LARGE_INTEGER size;
    if (GetFileSizeEx(file.get(), &size) && size.QuadPart > 0) {
      bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    }
    char buffer[65536];
    for (;;) {
      throwIfInterrupted();
      DWORD n = 0;
      if (!ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr)) {
        failWithError(path, "cannot read", GetLastError());
      }
      if (n == 0) break;
      bytes.append(buffer, n);
    }
    return bytes;
  }

  static void writeAll(FileHandle& file, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
      throwIfInterrupted();
      DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
      DWORD n = 0;
      if (!WriteFile(file.get(), bytes.data(), chunk, &n, nullptr)) {
        failWithError(path, "cannot write", GetLastError());
      }
      bytes.remove_prefix(n);
    }
  }
};

}  // namespace

std::unique_ptr<FileSystem> makeRealFileSystem() { return std::make_unique<WindowsFileSystem>(); }
