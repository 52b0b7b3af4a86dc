// Console: the tool's standard output. Text is UTF-8 in memory and is written
// in the platform's default encoding and line-ending convention.
#pragma once

#include <memory>
#include <string_view>

class Console {
 public:
  virtual ~Console() = default;

  // Writes `text` to standard output (buffered). A reader that has gone
  // (broken pipe) throws a Failure of kind kBrokenPipe.
  virtual void write(std::string_view text) = 0;

  // Flushes standard output, with the same failures as write.
  virtual void flush() = 0;
};

// Standard output of the process: line-buffered on a terminal, fully
// buffered otherwise. One per process.
std::unique_ptr<Console> makeStandardOutput();
