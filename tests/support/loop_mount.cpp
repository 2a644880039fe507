/*
 * Attaches an image to a loop device and mounts it by running losetup and mount as child
 * processes, then undoes both in reverse order when the object dies. Each refusal becomes a why
 * string built by said() from the command and what it answered. make_file_system sizes the image
 * with truncate and formats it with mkfs.TYPE, and mount_fresh_ext4 chains the two, returning null
 * with a prefixed reason when either fails.
 */
#include "support/loop_mount.h"

#include <sstream>
#include <vector>

#include "support/process.h"

namespace mirt::test {

namespace fs = std::filesystem;

namespace {

// Renders a refused command as its words, its status, then its standard error and output, e.g.
// "losetup -f --show img -> status 1: ...".
std::string said(const std::vector<std::string>& argv, const ProcessResult& result) {
  std::ostringstream text;
  for (const std::string& a : argv) text << a << ' ';
  text << "-> status " << result.status << ": " << result.err << result.out;
  return text.str();
}

// Options given one by one, so none of them is split by a shell.
std::vector<std::string> split_options(const std::string& options) {
  std::vector<std::string> words;
  std::istringstream in(options);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace

LoopMount::LoopMount(const fs::path& image, const fs::path& at, const std::string& type, const std::string& options)
    : at_(at) {
  std::error_code ignored;
  fs::create_directories(at, ignored);
  const std::vector<std::string> attach{"losetup", "-f", "--show", image.string()};
  const ProcessResult attached = run_process(attach);
  if (attached.status != 0) {
    why_ = said(attach, attached);
    return;
  }
  // With --show, losetup prints the device it picked, so the first line of its output is the
  // device name.
  device_ = attached.out.substr(0, attached.out.find('\n'));
  std::vector<std::string> mount{"mount", "-t", type};
  if (!options.empty()) mount.insert(mount.end(), {"-o", options});
  mount.insert(mount.end(), {device_, at.string()});
  const ProcessResult mounted = run_process(mount);
  if (mounted.status != 0) {
    why_ = said(mount, mounted);
    run_process({"losetup", "-d", device_});
    // Cleared once detached, so the destructor does not detach it again.
    device_.clear();
    return;
  }
  mounted_ = true;
}

LoopMount::~LoopMount() {
  if (mounted_ && run_process({"umount", at_.string()}).status != 0) {
    // Something still holds it: detached from the tree, it goes once released.
    run_process({"umount", "-l", at_.string()});
  }
  // device_ is empty unless this object still holds an attached device.
  if (!device_.empty()) run_process({"losetup", "-d", device_});
}

bool make_file_system(const fs::path& image, long long size, const std::string& type, const std::string& options,
                      std::string* why) {
  const ProcessResult made = run_process({"truncate", "-s", std::to_string(size), image.string()});
  if (made.status != 0) {
    *why = said({"truncate", image.string()}, made);
    return false;
  }
  std::vector<std::string> mkfs{"mkfs." + type};
  // Split on whitespace, so "-F 32" becomes two words, "-F" and "32".
  for (const std::string& word : split_options(options)) mkfs.push_back(word);
  mkfs.push_back(image.string());
  const ProcessResult result = run_process(mkfs);
  if (result.status != 0) *why = said(mkfs, result);
  return result.status == 0;
}

std::unique_ptr<LoopMount> mount_fresh_ext4(const fs::path& image, const fs::path& at, std::string* why) {
  // 32 << 20 is 32 MiB, 33554432 bytes.
  if (!make_file_system(image, 32 << 20, "ext4", "-q", why)) {
    *why = "cannot make an ext4 image: " + *why;
    return nullptr;
  }
  auto disk = std::make_unique<LoopMount>(image, at, "ext4");
  if (disk->ok()) return disk;
  *why = "cannot attach and mount a loop device: " + disk->why();
  return nullptr;
}

}  // namespace mirt::test
