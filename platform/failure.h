// Failure: the one exception type of the tool. It carries the text of the
// failure line, and travels up to main, which ends the run with it.
#pragma once

#include <new>
#include <stdexcept>
#include <string>

class Failure : public std::runtime_error {
 public:
  // How the run ends when this failure reaches main: an ordinary failure
  // prints its text and ends with status 1; the other two end quietly.
  enum class Kind { kError, kInterrupted, kBrokenPipe };

  explicit Failure(const std::string& text, Kind kind = Kind::kError)
      : std::runtime_error(text), kind_(kind) {}

  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// Runs `action` and returns what it returns, turning running out of memory
// in it (a file that never ends, say) into a Failure with the text `context`,
// ": ", `what`, ": out of memory".
template <typename Action>
auto failingWhenOutOfMemory(const std::string& context, const char* what, Action action) {
  try {
    return action();
  } catch (const std::bad_alloc&) {
    throw Failure(context + ": " + what + ": out of memory");
  }
}
