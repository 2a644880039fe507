// A backup, as root, to an ext4 disk that keeps owners and yet refuses one:
// the disk is shown through an idmapped mount that leaves that id out, so the
// kernel itself refuses every owner change to it. The data is worth keeping
// under the wrong owner: each entry is copied all the same, and its refusal
// is said once, under the backup's name for it, and counted once.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "support/idmapped_mount.h"
#include "support/loop_mount.h"
#include "support/mirror_fixture.h"

namespace mirt::test {
namespace {

constexpr id_t kRefusedOwner = 4242;
constexpr id_t kKeptOwner = 1234;

// What a run refused, by the call and the backup entry it names.
struct Refusal {
  const char* call;
  fs::path entry;
};

class OwnerRefusalTest : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "only root gives copies their owners";
    std::string why;
    disk_ = mount_fresh_ext4(tree / "disk.img", tree / "disk", &why);
    if (!disk_) GTEST_SKIP() << why;
    medium_ = std::make_unique<IdmappedMount>(tree / "disk", tree / "medium", kRefusedOwner);
    if (!medium_->ok()) GTEST_SKIP() << "cannot make an idmapped mount: " << medium_->why();
    expect_refuses_only_one_owner();
    fs::create_directories(src);
  }

  // The refusal is the kernel's, and the owner the engine's probe of the
  // medium gives is kept: the engine believes the medium keeps owners.
  void expect_refuses_only_one_owner() {
    const fs::path probe = tree / "medium" / "probe";
    write_file(probe, "");
    errno = 0;
    EXPECT_NE(chown(probe.c_str(), kRefusedOwner, kRefusedOwner), 0);
    EXPECT_EQ(errno, EOVERFLOW);
    EXPECT_EQ(chown(probe.c_str(), 65534, 65534), 0);
    fs::remove(probe);
  }

  static void own(const fs::path& path, id_t owner) {
    ASSERT_EQ(lchown(path.c_str(), owner, owner), 0) << path;
  }

  // A file, a link to it and a directory with a file inside, each of the
  // refused owner; the file is written anew if it is there.
  void add_refused(const std::string& file, const std::string& content, const std::string& link,
                   const std::string& folder) {
    write_file(src / file, content);
    own(src / file, kRefusedOwner);
    fs::create_symlink(file, src / link);
    own(src / link, kRefusedOwner);
    write_file(src / folder / "inner.txt", "inside " + folder);
    own(src / folder, kRefusedOwner);
  }

  // Whatever was refused its owner is in the backup all the same.
  void expect_copied(const std::string& file, const std::string& link, const std::string& folder) const {
    EXPECT_EQ(read_file(bak / file), read_file(src / file));
    EXPECT_EQ(fs::read_symlink(bak / link), file);
    EXPECT_EQ(read_file(bak / folder / "inner.txt"), read_file(src / folder / "inner.txt"));
  }

  // Every failure line of the run names one of `refused` and each of them
  // once, under the backup's name; the closing line counts them.
  static void expect_each_refused_once(const ProcessResult& result, const std::vector<Refusal>& refused) {
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.err.find(".mirt-"), std::string::npos) << "a temporary name was reported:\n" << result.err;
    const RunErrors split = split_run_line(result.err);
    ASSERT_TRUE(split.totals) << result.err;
    EXPECT_EQ(split.totals->failed, refused.size()) << result.err;
    std::vector<std::string> failures;
    for (const std::string& line : lines_of(split.before))
      if (line.rfind("mirt: ", 0) != 0) failures.push_back(line);
    EXPECT_EQ(failures.size(), refused.size()) << result.err;
    for (const Refusal& r : refused) {
      const std::string start = std::string(r.call) + "(" + arg(r.entry) + "): ";
      int said = 0;
      for (const std::string& line : failures) said += line.rfind(start, 0) == 0 ? 1 : 0;
      EXPECT_EQ(said, 1) << start << "\n" << result.err;
    }
  }

  TempTree tree;
  const fs::path src = tree / "src";
  const fs::path bak = tree / "medium" / "bak";

 private:
  std::unique_ptr<LoopMount> disk_;
  std::unique_ptr<IdmappedMount> medium_;  // after the disk's: unmounted before it
};

TEST_F(OwnerRefusalTest, FirstBackupSaysEachRefusedOwnerOnceAndCopiesTheData) {
  add_refused("refused.txt", "kept under the wrong owner", "link", "folder");
  write_file(src / "kept.txt", "kept with its owner");
  own(src / "kept.txt", kKeptOwner);
  const ProcessResult result = mirt({arg(src), arg(bak)});
  expect_each_refused_once(result, {{"fchown", bak / "refused.txt"}, {"fchownat", bak / "link"},
                                    {"fchown", bak / "folder"}});
  expect_copied("refused.txt", "link", "folder");
  struct stat kept;
  ASSERT_EQ(lstat((bak / "kept.txt").c_str(), &kept), 0);
  EXPECT_EQ(kept.st_uid, kKeptOwner) << "the medium keeps every other owner";
}

TEST_F(OwnerRefusalTest, RestoreSaysEachRefusedOwnerOnceAndCopiesTheData) {
  add_refused("refused.txt", "kept under the wrong owner", "link", "folder");
  ASSERT_EQ(mirt({arg(src), arg(bak)}).status, 1);
  add_refused("refused.txt", "changed, and longer than it was", "new link", "new folder");
  const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
  // The directory whose owner the first run could not give is asked again,
  // as every directory is on every run.
  expect_each_refused_once(result, {{"fchown", bak / "refused.txt"}, {"fchownat", bak / "new link"},
                                    {"fchown", bak / "new folder"}, {"fchown", bak / "folder"}});
  expect_copied("refused.txt", "new link", "new folder");
}

// A copy left with root's owner and group must not carry the source's set-id
// bits (a program run as root) or its group rights (data opened to root's
// group); what the user and others may do stays as in the source.
TEST_F(OwnerRefusalTest, ACopyRefusedItsOwnerGivesNoOtherOwnerTheSourcesRights) {
  struct Entry {
    std::string name;
    id_t owner;
    fs::perms source, expected;
  };
  const fs::perms setuid_program = fs::perms::set_uid | fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read;
  const fs::perms shared_folder = fs::perms::set_gid | fs::perms::owner_all | fs::perms::group_all |
                                  fs::perms::others_exec;
  // Rights the engine's umask leaves as they are, so that only the refusal can take any away.
  const fs::perms group_pipe = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  const std::vector<Entry> entries = {
      {"program", kRefusedOwner, setuid_program, fs::perms::owner_all | fs::perms::others_read},
      {"kept program", kKeptOwner, setuid_program, setuid_program},
      {"folder", kRefusedOwner, shared_folder, fs::perms::owner_all | fs::perms::others_exec},
      {"kept folder", kKeptOwner, shared_folder, shared_folder},
      {"pipe", kRefusedOwner, group_pipe, fs::perms::owner_read | fs::perms::owner_write},
      {"kept pipe", kKeptOwner, group_pipe, group_pipe},
  };
  for (const Entry& e : entries) {
    if (e.name.find("folder") != std::string::npos)
      write_file(src / e.name / "inner.txt", "inside");
    else if (e.name.find("pipe") != std::string::npos)
      ASSERT_EQ(mkfifo((src / e.name).c_str(), 0600), 0) << e.name;
    else
      write_file(src / e.name, "#!/bin/sh\n");
    own(src / e.name, e.owner);
    fs::permissions(src / e.name, e.source);
  }
  for (const bool restore : {false, true}) {
    std::vector<std::string> args = {arg(src), arg(bak)};
    if (restore) args.push_back("restore");
    const ProcessResult result = mirt(args);
    EXPECT_EQ(result.status, 1) << result.err;
    for (const Entry& e : entries)
      EXPECT_EQ(fs::status(bak / e.name).permissions(), e.expected) << e.name << (restore ? ", restore" : "");
    fs::remove_all(bak / "program");  // copied anew by the restore
  }
}

}  // namespace
}  // namespace mirt::test
