// In-memory stand-ins for the platform interfaces, so the core is tested
// without a disk, a console or a network.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/https.h"

// Files as a map from path to text. Paths in `directories` are directories;
// paths in `unreadable` exist but cannot be read; writing or saving a path
// in `unwritable` fails before anything is written. A save that fails
// leaves the path as it was, like the real one.
class FakeFileSystem : public FileSystem {
 public:
  std::map<std::string, std::string> files;
  std::set<std::string> directories;
  std::set<std::string> unreadable;
  std::set<std::string> unwritable;
  // "exists PATH", "read PATH", "write PATH", "save PATH", in call order.
  std::vector<std::string> log;

  bool isFile(const std::string& path) override {
    log.push_back("exists " + path);
    return !directories.count(path) && (files.count(path) || unreadable.count(path));
  }
  std::string readText(const std::string& path) override {
    log.push_back("read " + path);
    if (unreadable.count(path))
      throw Failure(path + ": cannot open for reading: Permission denied");
    auto it = files.find(path);
    if (it == files.end()) throw Failure(path + ": cannot open for reading: No such file");
    return it->second;
  }
  void writeText(const std::string& path, std::string_view text) override {
    log.push_back("write " + path);
    if (directories.count(path)) throw Failure(path + ": cannot open for writing: Is a directory");
    if (unwritable.count(path))
      throw Failure(path + ": cannot open for writing: Permission denied");
    files[path] = std::string(text);
  }
  void saveText(const std::string& path, std::string_view text) override {
    log.push_back("save " + path);
    if (directories.count(path)) throw Failure(path + ": cannot write: Is a directory");
    if (unwritable.count(path))
      throw Failure(path + ": cannot open for writing: Permission denied");
    files[path] = std::string(text);
  }
};

// Standard output as a string; `flushedUpTo` is its length at the last flush.
class FakeConsole : public Console {
 public:
  std::string text;
  std::size_t flushedUpTo = 0;
  std::vector<std::string> flushes;  // the text as it stood at each flush

  void write(std::string_view t) override { text += t; }
  void flush() override {
    flushedUpTo = text.size();
    flushes.push_back(text);
  }
};

// Answers each URL with a scripted body, or fails for URLs in `failing`.
class FakeConnectionManager : public ConnectionManager {
 public:
  std::map<std::string, std::string> bodies;
  std::set<std::string> failing;
  std::vector<std::string> requests;  // every URL asked for, in order

  std::string get(const std::string& url) override {
    requests.push_back(url);
    if (failing.count(url)) throw Failure(url + ": could not connect");
    auto it = bodies.find(url);
    return it == bodies.end() ? std::string() : it->second;
  }
};
