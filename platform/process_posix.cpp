// Process matters on POSIX: the locale, SIGPIPE, SIGXFSZ and SIGINT with its
// watchdog, argv, and the end of the run.
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "platform/failure.h"
#include "platform/process.h"
#include "platform/text_encoding.h"

namespace {

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

// How long the run has to notice an interrupt and end by itself, writing
// out standard output, before the watchdog ends the process. The run notices
// at its next console or file operation, or when a blocking call returns
// early with EINTR; this is for a call that goes on regardless.
constexpr long kInterruptGraceMilliseconds = 1000;

// Posted by the interrupt handler to wake the watchdog; sem_post is
// async-signal-safe.
sem_t interruptArrived;

void onInterrupt(int) {
  interrupted = true;
  sem_post(&interruptArrived);
}

// The watchdog thread, which lives as long as the process: after an
// interrupt and the grace time, it writes out standard output unless another
// thread is in the middle of it, and ends the process with status 252.
void* watchForInterrupt(void*) {
  while (sem_wait(&interruptArrived) != 0) {
    if (errno != EINTR) return nullptr;
  }
  timespec grace = {kInterruptGraceMilliseconds / 1000,
                    kInterruptGraceMilliseconds % 1000 * 1000000};
  while (nanosleep(&grace, &grace) != 0 && errno == EINTR) {
  }
  // Neither a thread inside stdio nor a pipe that takes nothing more may
  // hold the end.
  pollfd output = {STDOUT_FILENO, POLLOUT, 0};
  if (ftrylockfile(stdout) == 0) {
    if (poll(&output, 1, 0) == 1 && (output.revents & POLLOUT)) std::fflush(stdout);
    funlockfile(stdout);
  }
  _exit(252);
}

// Starts the watchdog with every signal blocked in it, so that SIGINT goes
// to the run's thread and cuts its blocking calls short. Without it (a
// thread that cannot be started) the run still ends at its next check.
void startWatchdog() {
  if (sem_init(&interruptArrived, 0, 0) != 0) return;
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  pthread_t thread;
  if (pthread_create(&thread, nullptr, watchForInterrupt, nullptr) == 0) pthread_detach(thread);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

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
  // A file size limit (ulimit -f) then fails the write with EFBIG, so that a
  // cache file being saved is removed and named, as on a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  startWatchdog();
  // No SA_RESTART: a blocking open or read (a FIFO, a stalled socket) then
  // returns EINTR, and the run ends at once.
  struct sigaction action = {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
}

std::string programName(int argc, char** argv) {
  return withoutDirectory(argc > 0 && argv[0] ? argv[0] : "quorlings");
}

std::optional<std::string> firstArgument(int argc, char** argv) {
  if (argc < 2 || !argv[1]) return std::nullopt;
  Conversion c = TextEncoding::platformDefault().decode(argv[1]);
  if (!c.error.empty()) throw Failure("argument 1: " + c.error);
  return std::move(c.text);
}

bool interruptRequested() { return interrupted; }

void writeFailureLine(const std::string& text) {
  std::string line = encodeForConsole(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}
