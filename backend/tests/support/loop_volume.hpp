// A small ext4 image loop-mounted under a fixture tree: another device than the fixture's home,
// with a mount point of its own for the per-volume trash. Unmounted when it goes.
#pragma once

#include "support/temp_tree.hpp"

#include <string>

namespace cindral::test {

class LoopVolume {
public:
  LoopVolume(TempTree& tree, const std::string& name, const char* size = "20M");
  ~LoopVolume();
  LoopVolume(const LoopVolume&) = delete;
  LoopVolume& operator=(const LoopVolume&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; } // mount's complaint when it was refused
  const std::string& mount_point() const { return mount_point_; }
  std::string path(const std::string& relative) const { return mount_point_ + "/" + relative; }

private:
  std::string mount_point_;
  bool mounted_ = false;
  std::string why_;
};

#define REQUIRE_MOUNTED(volume)                                                                    \
  if (!(volume).mounted()) {                                                                       \
    GTEST_SKIP() << "this machine refuses loop mounts: " << (volume).why();                        \
  }

} // namespace cindral::test
