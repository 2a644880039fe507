// A nearly full stick: the copies that fit are made in one run, the one that
// does not is named with the room it needs, a removal the run makes frees
// room for its copies, and nothing of a copy that does not fit is left behind.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/media_fixture.h"

namespace mirt::test {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// Fills the medium, outside the backup, then gives `left` bytes back: a
// medium's own count of its free room is not to be trusted (fusefat says 0).
void leave_room(const fs::path& mount_point, std::uint64_t left) {
  const int fd = open((mount_point / "filler.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << strerror(errno);
  const std::string block(kMiB, 'f');
  std::uint64_t size = 0;
  for (ssize_t n; (n = write(fd, block.data(), block.size())) > 0;) size += static_cast<std::uint64_t>(n);
  // fusefat says EPERM when it is full.
  EXPECT_TRUE(errno == ENOSPC || errno == EDQUOT || errno == EPERM) << strerror(errno);
  EXPECT_GT(size, left) << "the medium is too small for the test";
  EXPECT_EQ(ftruncate(fd, static_cast<off_t>(size > left ? size - left : 0)), 0) << strerror(errno);
  EXPECT_EQ(fsync(fd), 0) << strerror(errno);
  close(fd);
}

constexpr std::uint64_t kRoom = 8 * kMiB;

bool holds_temporary(const fs::path& dir) {
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.path().filename().string().rfind(".mirt-", 0) == 0) return true;
  return false;
}

std::vector<std::string> lines_with(const std::string& text, const std::string& part) {
  std::vector<std::string> found;
  for (const std::string& line : lines_of(text))
    if (line.find(part) != std::string::npos) found.push_back(line);
  return found;
}

TEST_P(MediaTest, AFirstBackupLargerThanTheRoomLeftCopiesWhatFitsAndNamesTheRestWithTheRoomItNeeds) {
  if (std::string(GetParam().name) == "sshfs") GTEST_SKIP() << "a share's room is its server's disk";
  const std::uint64_t room = kRoom;
  leave_room(mount_point, room);
  // Two fit and a third does not, whichever two the copies take.
  const std::uint64_t size = room * 2 / 5;
  const std::vector<std::string> names{"one.bin", "two.bin", "three.bin"};
  for (const std::string& name : names) write_file(src / name, std::string(size, name[1]));

  const ProcessResult result = run({arg(src), arg(bak)});
  EXPECT_EQ(result.status, 1) << result.err;
  int copied = 0;
  std::string missing;
  for (const std::string& name : names) {
    if (fs::exists(bak / name)) {
      ++copied;
      EXPECT_TRUE(read_file(bak / name) == read_file(src / name)) << name;
    } else {
      missing = name;
    }
  }
  EXPECT_EQ(copied, 2) << result.out << result.err;
  const std::vector<std::string> refused = lines_with(result.err, "no room on the backup's medium");
  ASSERT_EQ(refused.size(), 1u) << result.out << result.err;
  std::ostringstream needs;
  needs << "copy(" << arg(bak / missing) << "): no room on the backup's medium: needs " << std::fixed
        << std::setprecision(1) << static_cast<double>(size) / kMiB << " MiB";
  EXPECT_EQ(refused[0].rfind(needs.str(), 0), 0u) << refused[0];
  // fusefat gives no count of its free room.
  EXPECT_TRUE(refused[0].ends_with(" MiB left") ||
              refused[0].ends_with("; the medium does not say how much it has left"))
      << refused[0];
  EXPECT_FALSE(holds_temporary(bak));
  const RunErrors split = split_run_line(result.err);
  ASSERT_TRUE(split.totals) << result.err;
  EXPECT_EQ(split.totals->files, 2u);
  EXPECT_EQ(split.totals->failed, 1u) << result.err;
}

TEST_P(MediaTest, ARestoreWhoseRemovalsMakeRoomForItsCopiesConvergesInOneRun) {
  if (std::string(GetParam().name) == "sshfs") GTEST_SKIP() << "a share's room is its server's disk";
  const std::uint64_t room = kRoom;
  leave_room(mount_point, room);
  const std::uint64_t size = room * 3 / 5;
  write_file(src / "old.bin", std::string(size, 'o'));
  write_file(src / "notes.txt", "notes");
  ASSERT_EQ(run({arg(src), arg(bak)}).status, 0);
  fs::remove(src / "old.bin");
  write_file(src / "new.bin", std::string(size, 'n'));

  const ProcessResult result = run({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_TRUE(read_file(bak / "new.bin") == read_file(src / "new.bin"));
  EXPECT_FALSE(fs::exists(bak / "old.bin"));
  EXPECT_FALSE(holds_temporary(bak));
  EXPECT_EQ(copies(result), (std::vector<std::string>{"rm file: " + arg(bak / "old.bin") + " ",
                                                      arg(src / "new.bin") + " -> " + arg(bak / "new.bin")}));
  const RunErrors split = split_run_line(result.err);
  ASSERT_TRUE(split.totals) << result.err;
  EXPECT_EQ(split.totals->files, 1u);
  EXPECT_EQ(split.totals->failed, 0u);
  EXPECT_EQ(copies(run({arg(src), arg(bak), "restore"})), std::vector<std::string>{});
}

}  // namespace
}  // namespace mirt::test
