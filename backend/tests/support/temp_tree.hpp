// Real temporary trees for tests: a unique folder per fixture, removed afterwards, with helpers to
// lay out files, folders and links relative to it.
#pragma once

#include "core/env.hpp"

#include <chrono>
#include <cstdint>
#include <string>

namespace cindral::test {

class TempTree {
public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  // root + "/" + relative
  std::string path(const std::string& relative) const;

  // A file of `size` bytes (sparse above 1 MiB), parents created. Returns its full path.
  std::string file(const std::string& relative, std::uint64_t size = 0);
  // A file with the given text content.
  std::string text_file(const std::string& relative, const std::string& content);
  std::string dir(const std::string& relative);
  // A symbolic link at `relative` whose target text is `target`.
  std::string symlink(const std::string& target, const std::string& relative);
  // Sets modification and access time, in seconds since 1970 (may be negative).
  void set_times(const std::string& relative, std::int64_t mtime, std::int64_t atime);

  bool exists(const std::string& relative) const; // lstat: a dangling link exists
  std::string read(const std::string& relative) const;

private:
  std::string root_;
};

// An environment over a fixture home: every folder under `home`, a runner that fails unless one is
// given, and a fixed clock.
core::Env
env_for_home(const std::string& home,
             std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

} // namespace cindral::test
