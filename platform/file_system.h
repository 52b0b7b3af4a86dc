// FileSystem: the file operations of the tool, behind one small interface so
// that the core can be tested without a disk. Text is UTF-8 in memory; an
// implementation converts it to and from the platform's default encoding and
// line-ending convention. Every failure is a Failure whose text begins with
// the path and ": ".
#pragma once

#include <memory>
#include <string>
#include <string_view>

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // True when `path` names an existing entry that is not a directory,
  // following symbolic links and asking for no access to its content. Any
  // error the file system reports counts as "no such file"; an interruption
  // of the run still throws.
  virtual bool isFile(const std::string& path) = 0;

  // Reads the whole text file at `path`. A console interrupt ends a read
  // that waits or goes on (a pipe, an endless device).
  virtual std::string readText(const std::string& path) = 0;

  // Creates or truncates `path` and writes `text` to it. On a failure part
  // way (a character the encoding cannot represent, a full disk) the file is
  // closed holding what was written before the failure.
  virtual void writeText(const std::string& path, std::string_view text) = 0;

  // Saves `text` as the file `path`, whole or not at all: it is written to a
  // new temporary file in the same directory, which replaces whatever entry
  // other than a directory or a link to one has that name (a symbolic link
  // itself, not its target) only once it is complete and closed. On any
  // failure `path` is as it was and the temporary file is gone.
  virtual void saveText(const std::string& path, std::string_view text) = 0;
};

// The file system of the platform, working in the current directory.
std::unique_ptr<FileSystem> makeRealFileSystem();
