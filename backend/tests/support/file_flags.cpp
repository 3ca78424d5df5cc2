// The immutable flag through the FS_IOC_GETFLAGS / FS_IOC_SETFLAGS ioctls.
#include "support/file_flags.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace cindral::test {

bool set_immutable(const std::string& path, bool on) {
  // O_NOFOLLOW makes a symlink fail rather than flag its target; O_NONBLOCK keeps a FIFO from
  // blocking the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  // Read, change one bit, write back, so the file's other flags stay as they were.
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return ok;
}

} // namespace cindral::test
