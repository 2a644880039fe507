#pragma once
// A mounted tree shown once more at another place through an idmapped mount
// that leaves one id out: through it, that id can be neither seen nor given
// (the kernel refuses the owner change with EOVERFLOW), while every other id,
// root's included, is kept as on the tree itself. A medium that keeps owners
// and still refuses one, to root with every capability.

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace mirt::test {

class IdmappedMount {
 public:
  // Mounts the mount at `from` again at `at`, which is created, with user and
  // group id `left_out` unmapped. When the system refuses, ok() is false and
  // why() says what refused; nothing stays mounted.
  IdmappedMount(const std::filesystem::path& from, const std::filesystem::path& at, id_t left_out);
  ~IdmappedMount();
  IdmappedMount(const IdmappedMount&) = delete;
  IdmappedMount& operator=(const IdmappedMount&) = delete;

  bool ok() const { return mounted_; }
  const std::string& why() const { return why_; }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace mirt::test
