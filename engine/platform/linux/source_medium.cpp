#include "platform/linux/source_medium.h"

#include <fcntl.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

namespace mirt {

namespace {

enum class Format { other, fat, exfat, ntfs };

// Where each format writes its name in its boot sector.
Format format_of_boot_sector(const std::string& source) {
  if (source.empty() || source[0] != '/') return Format::other;
  const int fd = open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Format::other;
  char sector[512];
  const ssize_t got = pread(fd, sector, sizeof sector, 0);
  close(fd);
  if (got != static_cast<ssize_t>(sizeof sector)) return Format::other;
  const auto says = [&](std::size_t at, const char* name) { return std::memcmp(sector + at, name, 8) == 0; };
  if (says(3, "EXFAT   ")) return Format::exfat;
  if (says(3, "NTFS    ")) return Format::ntfs;
  if (says(82, "FAT32   ") || says(54, "FAT12   ") || says(54, "FAT16   ") || says(54, "FAT     ")) return Format::fat;
  return Format::other;
}

bool has_option(std::string_view options, std::string_view option) {
  for (std::size_t at = 0; at <= options.size();) {
    const std::size_t end = std::min(options.find(',', at), options.size());
    if (options.substr(at, end - at) == option) return true;
    at = end + 1;
  }
  return false;
}

// mountinfo writes space, tab, newline and backslash in paths as octal escapes.
std::string unescaped(const std::string& field) {
  std::string plain;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const std::string digits = field[i] == '\\' ? field.substr(i + 1, 3) : std::string();
    if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
      plain += static_cast<char>(std::stoi(digits, nullptr, 8));
      i += 3;
    } else {
      plain += field[i];
    }
  }
  return plain;
}

MediumLimits learn(dev_t dev) {
  const std::string device = std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
  std::ifstream mountinfo("/proc/self/mountinfo");
  std::string line;
  // The last mount of the device is the one on top.
  MediumLimits found;
  while (std::getline(mountinfo, line)) {
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string word; fields >> word;) words.push_back(word);
    if (words.size() < 3 || words[2] != device) continue;
    std::size_t dash = 6;
    while (dash < words.size() && words[dash] != "-") ++dash;
    if (dash + 2 >= words.size()) continue;
    found = limits_of_mount(words[dash + 1], unescaped(words[dash + 2]),
                            dash + 3 < words.size() ? words[dash + 3] : std::string());
  }
  return found;
}

// FUSE, FAT, exFAT and NTFS: the types a stick's medium may have; a type
// that cannot be read is looked up too.
bool may_be_a_stick(const struct statfs& fs) {
  constexpr long kFuse = 0x65735546, kMsdos = 0x4d44, kExfat = 0x2011BAB0, kNtfs = 0x5346544e;
  const long type = static_cast<long>(fs.f_type);
  return type == kFuse || type == kMsdos || type == kExfat || type == kNtfs;
}

template <typename AskType>
MediumLimits limits_once(dev_t dev, AskType ask_type) {
  static std::mutex lock;
  static std::map<dev_t, MediumLimits> known;
  const std::lock_guard<std::mutex> guard(lock);
  const auto at = known.find(dev);
  if (at != known.end()) return at->second;
  struct statfs fs;
  return known[dev] = !ask_type(&fs) || may_be_a_stick(fs) ? learn(dev) : MediumLimits{};
}

}  // namespace

MediumLimits limits_of_mount(std::string_view fstype, const std::string& source, std::string_view options) {
  // A FUSE mount's type names its driver after a dot, where the driver gives one.
  std::string_view driver = fstype;
  if (fstype.rfind("fuse.", 0) == 0 || fstype.rfind("fuseblk.", 0) == 0) driver = fstype.substr(fstype.find('.') + 1);
  Format format = Format::other;
  if (driver == "vfat" || driver == "msdos" || driver == "fusefat") format = Format::fat;
  if (driver == "exfat" || driver == "exfat-fuse") format = Format::exfat;
  if (driver == "ntfs-3g" || driver == "lowntfs-3g") format = Format::ntfs;
  if (driver == "fuse" || driver == "fuseblk") format = format_of_boot_sector(source);
  MediumLimits limits;
  switch (format) {
    case Format::other:
      break;
    case Format::fat:
    case Format::exfat:
      limits.links = limits.modes = limits.owners = false;
      // The kernel's vfat keeps any name its long names can spell.
      limits.names =
          format == Format::fat && driver != "vfat" ? MediumLimits::Names::windows_ascii : MediumLimits::Names::windows;
      break;
    case Format::ntfs:
      limits.modes = limits.owners = has_option(options, "default_permissions");
      break;
  }
  return limits;
}

struct stat with_own_metadata(const struct stat& source, const struct stat& have, const MediumLimits& from) {
  struct stat want = source;
  if (!from.modes) want.st_mode = (source.st_mode & S_IFMT) | (have.st_mode & 07777);
  if (!from.owners) {
    want.st_uid = have.st_uid;
    want.st_gid = have.st_gid;
  }
  return want;
}

MediumLimits limits_of_device(dev_t dev, int fd) {
  return limits_once(dev, [fd](struct statfs* fs) { return fstatfs(fd, fs) == 0; });
}

MediumLimits limits_of_device(dev_t dev, const char* path) {
  return limits_once(dev, [path](struct statfs* fs) { return statfs(path, fs) == 0; });
}

}  // namespace mirt
