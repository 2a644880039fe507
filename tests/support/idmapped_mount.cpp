#include "support/idmapped_mount.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mirt::test {

namespace fs = std::filesystem;

namespace {

std::string failed(const std::string& call) { return call + ": " + std::strerror(errno); }

// Every id but `left_out`, each mapped to itself; (uid_t)-1 is no id.
std::string map_without(id_t left_out) {
  const unsigned long long after = static_cast<unsigned long long>(left_out) + 1;
  return "0 0 " + std::to_string(left_out) + "\n" + std::to_string(after) + " " + std::to_string(after) + " " +
         std::to_string(0xFFFFFFFFull - after) + "\n";
}

bool write_whole(const std::string& path, const std::string& text, std::string* why) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  // An id map is taken in one write or not at all.
  const bool written = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (!written) *why = failed("write(" + path + ")");
  if (fd >= 0) close(fd);
  return written;
}

// A user namespace with the map above, as a descriptor: made by a child that
// enters it and waits while its maps are written and the namespace is
// opened, then leaves. -1 with *why when the system refuses.
int user_namespace_without(id_t left_out, std::string* why) {
  int ready[2], go[2];
  if (pipe2(ready, O_CLOEXEC) != 0) {
    *why = failed("pipe2");
    return -1;
  }
  if (pipe2(go, O_CLOEXEC) != 0) {
    *why = failed("pipe2");
    close(ready[0]);
    close(ready[1]);
    return -1;
  }
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    close(go[1]);
    const char entered = unshare(CLONE_NEWUSER) == 0 ? 1 : 0;
    const int err = errno;
    if (write(ready[1], &entered, 1) != 1 || !entered) _exit(err);
    char ignored;
    (void)!read(go[0], &ignored, 1);  // returns once the parent closes its end
    _exit(0);
  }
  close(ready[1]);
  close(go[0]);
  int ns = -1;
  char entered = 0;
  if (child < 0) {
    *why = failed("fork");
  } else if (read(ready[0], &entered, 1) != 1 || !entered) {
    int status = 0;
    waitpid(child, &status, 0);
    *why = std::string("unshare(CLONE_NEWUSER): ") + std::strerror(WIFEXITED(status) ? WEXITSTATUS(status) : EINVAL);
  } else {
    const std::string proc = "/proc/" + std::to_string(child);
    const std::string map = map_without(left_out);
    if (write_whole(proc + "/uid_map", map, why) && write_whole(proc + "/gid_map", map, why)) {
      ns = open((proc + "/ns/user").c_str(), O_RDONLY | O_CLOEXEC);
      if (ns < 0) *why = failed("open(" + proc + "/ns/user)");
    }
  }
  close(go[1]);
  close(ready[0]);
  if (child > 0 && entered) waitpid(child, nullptr, 0);
  return ns;
}

}  // namespace

IdmappedMount::IdmappedMount(const fs::path& from, const fs::path& at, id_t left_out) : at_(at) {
  std::error_code ignored;
  fs::create_directories(at, ignored);
  const int ns = user_namespace_without(left_out, &why_);
  if (ns < 0) return;
  const int tree = open_tree(AT_FDCWD, from.c_str(), OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC);
  struct mount_attr attr {};
  attr.attr_set = MOUNT_ATTR_IDMAP;
  attr.userns_fd = static_cast<__u64>(ns);
  if (tree < 0)
    why_ = failed("open_tree(" + from.string() + ")");
  else if (mount_setattr(tree, "", AT_EMPTY_PATH, &attr, sizeof attr) != 0)
    why_ = failed("mount_setattr(MOUNT_ATTR_IDMAP, " + from.string() + ")");
  else if (move_mount(tree, "", AT_FDCWD, at.c_str(), MOVE_MOUNT_F_EMPTY_PATH) != 0)
    why_ = failed("move_mount(" + at.string() + ")");
  else
    mounted_ = true;
  // A clone never attached goes with its last descriptor.
  if (tree >= 0) close(tree);
  close(ns);
}

IdmappedMount::~IdmappedMount() {
  // Something still holding it: detached from the tree, it goes once released.
  if (mounted_ && umount2(at_.c_str(), 0) != 0) umount2(at_.c_str(), MNT_DETACH);
}

}  // namespace mirt::test
