// A source medium is told by what its mount shows, and where a FUSE mount
// names no driver, by the boot sector of what it was mounted from: read,
// never written.

#include "platform/linux/source_medium.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_tree.h"

namespace mirt {
namespace {

namespace fs = std::filesystem;
using Names = MediumLimits::Names;

// A 512-byte boot sector with `name` at `at`, as mkfs writes it.
std::string boot_sector(const fs::path& image, std::size_t at, const char* name) {
  std::string sector(512, '\0');
  std::memcpy(sector.data() + at, name, 8);
  std::ofstream(image, std::ios::binary) << sector;
  return image.string();
}

void expect_limits(const MediumLimits& got, const MediumLimits& want, const std::string& what) {
  EXPECT_EQ(got.links, want.links) << what;
  EXPECT_EQ(got.modes, want.modes) << what;
  EXPECT_EQ(got.owners, want.owners) << what;
  EXPECT_EQ(got.names, want.names) << what;
}

TEST(SourceMedium, EachDriverAndBootSectorGivesWhatItsMediumKeeps) {
  test::TempTree tree;
  const std::string exfat = boot_sector(tree / "exfat.img", 3, "EXFAT   ");
  const std::string ntfs = boot_sector(tree / "ntfs.img", 3, "NTFS    ");
  const std::string fat32 = boot_sector(tree / "fat32.img", 82, "FAT32   ");
  const std::string fat16 = boot_sector(tree / "fat16.img", 54, "FAT16   ");
  const std::string ext4 = boot_sector(tree / "ext4.img", 3, "MSWIN4.1");
  const MediumLimits all, stick{false, false, false, Names::windows},
      fuse_fat{false, false, false, Names::windows_ascii}, ntfs_pretending{true, false, false, Names::any};
  struct Case {
    const char* fstype;
    std::string source;
    const char* options;
    MediumLimits want;
  } cases[] = {
      {"ext4", "/dev/sda1", "rw", all},
      {"fuse.sshfs", "root@127.0.0.1:/srv", "rw,user_id=0", all},
      {"fuse.fusefat", "fusefat", "rw,user_id=0,group_id=0", fuse_fat},
      {"vfat", "/dev/sdb1", "rw,fmask=0022,dmask=0022", stick},
      {"exfat", "/dev/sdb1", "rw,fmask=0022", stick},
      {"fuseblk", exfat, "rw,user_id=0,group_id=0,default_permissions,allow_other,blksize=4096", stick},
      {"fuseblk", fat32, "rw,user_id=0", fuse_fat},
      {"fuse", fat16, "rw,user_id=0", fuse_fat},
      {"fuse", ntfs, "rw,user_id=0,group_id=0,allow_other", ntfs_pretending},
      {"fuse", ntfs, "rw,user_id=0,group_id=0,default_permissions,allow_other", all},
      {"fuseblk.ntfs-3g", "/dev/sdc1", "rw,allow_other", ntfs_pretending},
      {"fuse", ext4, "rw", all},
      {"fuseblk", (tree / "missing.img").string(), "rw", all},
  };
  for (const Case& c : cases)
    expect_limits(limits_of_mount(c.fstype, c.source, c.options), c.want, std::string(c.fstype) + " " + c.source);
}

TEST(SourceMedium, ADirectoryOnAnOrdinaryFileSystemKeepsEverything) {
  test::TempTree tree;
  struct stat st;
  ASSERT_EQ(stat(tree.root().c_str(), &st), 0);
  expect_limits(limits_of_device(st.st_dev, tree.root().c_str()), MediumLimits{}, tree.root().string());
}

}  // namespace
}  // namespace mirt
