// Loop-mounted ext4 images for the per-volume trash tests.
#include "support/loop_volume.hpp"

#include "support/run_process.hpp"

#include <sys/mount.h>

namespace cindral::test {

LoopVolume::LoopVolume(TempTree& tree, const std::string& name, const char* size) {
  const std::string image = tree.path(name + ".img");
  mount_point_ = tree.dir(name);
  // The size and paths go in as $1 to $3 ("sh" is $0) and are never spliced into the script text.
  // -m 0 reserves no blocks for root, and ^has_journal leaves out the journal.
  auto made = run_process({"/bin/sh", "-c",
                           "truncate -s \"$1\" \"$2\" && "
                           "mkfs.ext4 -q -F -m 0 -O ^has_journal \"$2\" && "
                           "mount -o loop \"$2\" \"$3\"",
                           "sh", size, image, mount_point_});
  mounted_ = made.exit_code == 0;
  why_ = made.err;
}

LoopVolume::~LoopVolume() {
  if (mounted_) {
    // MNT_DETACH unmounts lazily, so a file still open on the volume does not keep the mount in
    // place.
    umount2(mount_point_.c_str(), MNT_DETACH);
  }
}

} // namespace cindral::test
