#pragma once
// A file system image attached to a loop device and mounted, for as long as
// the object lives: the destinations users back up to, on a real driver.
// Whatever the test does, the image is unmounted and detached at the end.

#include <filesystem>
#include <memory>
#include <string>

namespace mirt::test {

class LoopMount {
 public:
  // Attaches `image` (buffered, as losetup does by default) and mounts it at
  // `at`, which is created. When the system refuses either, ok() is false,
  // why() says what was refused, and nothing stays attached.
  LoopMount(const std::filesystem::path& image, const std::filesystem::path& at, const std::string& type,
            const std::string& options = {});
  ~LoopMount();
  LoopMount(const LoopMount&) = delete;
  LoopMount& operator=(const LoopMount&) = delete;

  bool ok() const { return mounted_; }
  const std::string& why() const { return why_; }

 private:
  std::filesystem::path at_;
  std::string device_;
  bool mounted_ = false;
  std::string why_;
};

// Makes a file system of `type` on `image`, made `size` bytes long (sparse).
// False with *why when the system cannot.
bool make_file_system(const std::filesystem::path& image, long long size, const std::string& type,
                      const std::string& options, std::string* why);

// A small ext4 file system freshly made in `image` and mounted at `at`, as a
// disk formatted on Linux is: its root holds lost+found. Null with *why when
// the system refuses to make or mount it.
std::unique_ptr<LoopMount> mount_fresh_ext4(const std::filesystem::path& image, const std::filesystem::path& at,
                                            std::string* why);

}  // namespace mirt::test
