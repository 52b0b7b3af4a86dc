// Process matters on Windows: the wide command line, the console control
// handler for Ctrl-C and Ctrl-Break, and the end of the run.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <atomic>
#include <vector>

#include "platform/failure.h"
#include "platform/process.h"
#include "platform/text_encoding_windows.h"
#include "platform/wide_text_windows.h"

namespace {

std::atomic<bool> interrupted{false};

// How long the run has to notice an interrupt and end by itself, writing
// out standard output, before the handler ends the process. The run notices
// at its next console or file operation; this is for a request that blocks.
constexpr DWORD kInterruptGraceMilliseconds = 1000;

BOOL WINAPI onConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  interrupted = true;
  // This runs on a thread of its own; the run's own exit ends it.
  Sleep(kInterruptGraceMilliseconds);
  TerminateProcess(GetCurrentProcess(), 252);
  return TRUE;
}

// The words of the process's command line, split the system's way; the
// first is the program as invoked.
std::vector<std::wstring> commandLineWords() {
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!words) return {};
  std::vector<std::wstring> result(words, words + count);
  LocalFree(words);
  return result;
}

void writeToStandardError(std::string_view bytes) {
  HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  while (!bytes.empty()) {
    DWORD n = 0;
    if (!WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr)) return;
    bytes.remove_prefix(n);
  }
}

}  // namespace

void startProcess() { SetConsoleCtrlHandler(onConsoleControl, TRUE); }

std::string programName(int, char**) {
  std::vector<std::wstring> words = commandLineWords();
  return withoutDirectory(words.empty() ? "quorlings" : narrow(words[0]));
}

std::optional<std::string> firstArgument(int, char**) {
  std::vector<std::wstring> words = commandLineWords();
  if (words.size() < 2) return std::nullopt;
  const std::wstring& word = words[1];
  int size = static_cast<int>(word.size());
  if (size && WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, word.data(), size, nullptr, 0,
                                  nullptr, nullptr) <= 0) {
    throw Failure("argument 1: invalid character (unpaired surrogate)");
  }
  return narrow(word);
}

bool interruptRequested() { return interrupted; }

void writeFailureLine(const std::string& text) {
  writeToStandardError(encodeReplacing(text) + "\r\n");
}
