// A nearly full stick: the copies that fit are made in one run, the one that
// does not is named with the room it needs, a removal the run makes frees
// room for its copies, and a name the medium refuses costs no write.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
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

// The bytes the FUSE daemon serving `mount_point` has written, its data to
// the medium's image included; none when the kernel serves it.
std::optional<std::uint64_t> daemon_writes(const fs::path& mount_point) {
  DIR* proc = opendir("/proc");
  std::optional<std::uint64_t> written;
  for (dirent* entry; proc && !written && (entry = readdir(proc));) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    const std::string dir = std::string("/proc/") + entry->d_name;
    std::ifstream cmdline_file(dir + "/cmdline");
    std::stringstream cmdline;
    cmdline << cmdline_file.rdbuf();
    bool serves = false;
    std::string word;
    while (std::getline(cmdline, word, '\0')) serves = serves || word == mount_point.string();
    if (!serves) continue;
    std::ifstream io(dir + "/io");
    for (std::string key; io >> key;) {
      std::uint64_t value;
      io >> value;
      if (key == "wchar:") written = value;
    }
  }
  if (proc) closedir(proc);
  return written;
}

// Sorted: the copies of a tree copy and of a walk finish in different orders.
std::vector<std::string> lines_with(const std::string& text, const std::string& part) {
  std::vector<std::string> found;
  for (const std::string& line : lines_of(text))
    if (line.find(part) != std::string::npos) found.push_back(line);
  std::sort(found.begin(), found.end());
  return found;
}

// The backup's top folder has its source's time, as the medium keeps it
// (FAT32 in steps of two seconds): the probes in it leave no trace.
void expect_same_top_time(const fs::path& source, const fs::path& backup) {
  const auto apart = fs::last_write_time(backup) - fs::last_write_time(source);
  EXPECT_LT(std::chrono::abs(apart), std::chrono::seconds(2));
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

TEST_P(MediaTest, ANameTheMediumRefusesIsRefusedOnEachRunWithoutItsDataBeingWritten) {
  // Each with a character some medium refuses: FAT32 and exFAT ':' and '?',
  // FAT32 every letter beyond ASCII.
  const std::vector<std::string> suspect{"clip:1.mov", "what?.mov", "\xc3\xa9t\xc3\xa9.mov"};
  for (const std::string& name : suspect) write_file(src / "videos" / name, std::string(2 * kMiB, name[0]));
  write_file(src / "videos" / "plain.mov", "plain");
  fs::last_write_time(src, fs::last_write_time(src) - std::chrono::hours(24));
  // A folder changed as a run begins is brought across twice, its refusals said twice.
  wait_until_settled(src);
  const ProcessResult first = run({arg(src), arg(bak)});
  EXPECT_EQ(unexpected_failures(first), std::vector<std::string>{}) << first.err;
  const std::vector<std::string> refusals = lines_with(first.err, "): this name cannot be stored on the destination: ");
  EXPECT_EQ(refusals.size() == 0, !GetParam().folds_case) << first.err;
  for (const std::string& line : refusals) EXPECT_EQ(line.rfind("rename(" + arg(bak / "videos") + "/", 0), 0u) << line;
  EXPECT_EQ(first.status, refusals.empty() ? 0 : 1) << first.err;
  EXPECT_EQ(read_file(bak / "videos" / "plain.mov"), "plain");
  expect_same_top_time(src, bak);

  for (const RunMode& mode : kRunModes) {
    const std::optional<std::uint64_t> before = daemon_writes(mount_point);
    const ProcessResult again = run(in_mode({arg(src), arg(bak)}, mode));
    const std::optional<std::uint64_t> after = daemon_writes(mount_point);
    EXPECT_EQ(copies(again), std::vector<std::string>{}) << mode.name;
    EXPECT_EQ(lines_with(again.err, "): this name cannot be stored on the destination: "), refusals) << mode.name;
    EXPECT_EQ(again.status, refusals.empty() ? 0 : 1) << mode.name << "\n" << again.err;
    EXPECT_FALSE(holds_temporary(bak));
    expect_same_top_time(src, bak);
    // Far less than one refused file: only the probes and the times of folders.
    // Every medium but ext4 is served by a daemon of its own.
    if (std::string(GetParam().name) == "ext4") continue;
    ASSERT_TRUE(before && after) << "no daemon serves " << mount_point;
    EXPECT_LT(*after - *before, kMiB / 2) << mode.name;
    RecordProperty(std::string("written_") + mode.name, std::to_string(*after - *before));
  }
}

TEST_P(MediaTest, AFullStickGivesUpItsOldestKeptVersionsOneRunAtATimeBeforeACopyFails) {
  if (std::string(GetParam().name) == "sshfs") GTEST_SKIP() << "a share's room is its server's disk";
  const KeptDays keeping("30");
  write_file(src / "notes.txt", "notes");
  ASSERT_EQ(run({arg(src), arg(bak)}).status, 0);
  const std::string older = run_folder_for(std::time(nullptr) - 3 * 86400);
  const std::string newer = run_folder_for(std::time(nullptr) - 86400);
  for (const std::string& kept : {older, newer})
    write_file(bak / ".mirt-versions" / kept / "old.bin", std::string(3 * kMiB, 'o'));
  leave_room(mount_point, 2 * kMiB);
  write_file(src / "new.bin", std::string(4 * kMiB, 'n'));
  const ProcessResult restore = run({arg(src), arg(bak), "restore"});
  EXPECT_EQ(restore.status, 0) << restore.err;
  EXPECT_EQ(read_file(bak / "new.bin"), read_file(src / "new.bin"));
  EXPECT_FALSE(fs::exists(bak / ".mirt-versions" / older)) << "the oldest run's versions made the room";
  EXPECT_TRUE(fs::exists(bak / ".mirt-versions" / newer / "old.bin")) << "no more than the copy needed";
  EXPECT_NE(restore.out.find("dropped the versions of the run of " + older + " to make room for " +
                             arg(bak / "new.bin")),
            std::string::npos)
      << restore.out;
}

}  // namespace
}  // namespace mirt::test
