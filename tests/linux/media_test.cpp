// Backups to the media people use, each made and mounted through its real
// driver: exFAT and FAT32 sticks and an NTFS disk through Debian's FUSE
// drivers, a share through sshfs on an sshd of the test's own, and ext4 as
// the medium that keeps everything. Whatever a medium cannot hold costs that
// (a mode, an owner, a fine time, a name it refuses), never the file, and a
// run over an unchanged tree copies nothing.


#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/media_fixture.h"

namespace mirt::test {
namespace {

TEST_P(MediaTest, AFirstBackupThenANoChangeRunCopiesNothingAndAChangeIsRestored) {
  make_home();
  const ProcessResult first = run({arg(src), arg(bak)});
  EXPECT_EQ(unexpected_failures(first), std::vector<std::string>{}) << first.err;
  expect_same_contents();
  if (GetParam().keeps_modes) {
    EXPECT_EQ(fs::status(bak / ".ssh" / "id_key").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  }
  if (!GetParam().folds_case) {
    EXPECT_TRUE(fs::exists(bak / "Documents" / "a:b.txt"));
  } else {
    EXPECT_NE(first.err.find("rename(" + arg(bak / "Documents" / "a:b.txt") +
                             "): this name cannot be stored on the destination: "),
              std::string::npos)
        << first.err;
    EXPECT_EQ(first.status, 1);
  }

  for (const RunMode& mode : kRunModes) {
    const ProcessResult again = run(in_mode({arg(src), arg(bak)}, mode));
    EXPECT_EQ(copies(again), std::vector<std::string>{}) << mode.name;
    EXPECT_EQ(unexpected_failures(again), std::vector<std::string>{}) << mode.name << "\n" << again.err;
    if (GetParam().holds_links && !GetParam().folds_case) {
      EXPECT_EQ(again.status, 0) << again.err;
    }
  }

  // One file in a hundred: rewritten, same size, new time; one added, one deleted.
  write_file(src / "Music" / "album1" / "track4.mp3", std::string(1400, 'Z'));
  fs::last_write_time(src / "Music" / "album1" / "track4.mp3",
                      fs::last_write_time(src / "Music" / "album1" / "track4.mp3") + std::chrono::seconds(10));
  write_file(src / "Documents" / "new.txt", "new");
  fs::remove(src / "Music" / "album2" / "track5.mp3");
  // Pointed elsewhere, at a name of the same length: where link times are
  // not kept, only the target tells the two apart.
  write_file(src / "Documents" / "other.txt", "other");
  fs::remove(src / "Documents" / "latest");
  make_old_link("other.txt", src / "Documents" / "latest", 2);
  const ProcessResult change = run({arg(src), arg(bak), "restore"});
  EXPECT_EQ(unexpected_failures(change), std::vector<std::string>{}) << change.err;
  expect_same_contents();
  EXPECT_FALSE(fs::exists(bak / "Music" / "album2" / "track5.mp3"));
  const ProcessResult settled = run({arg(src), arg(bak), "restore"});
  EXPECT_EQ(copies(settled), std::vector<std::string>{});
}

TEST_P(MediaTest, ACaseOnlyRenameOfAFileAndADirectoryIsBroughtAcrossInOneRun) {
  write_file(src / "photo.JPG", "picture");
  write_file(src / "Docs" / "letter.txt", "letter");
  ASSERT_EQ(run({arg(src), arg(bak)}).status, 0);
  fs::rename(src / "photo.JPG", src / "photo.jpg");
  fs::rename(src / "Docs", src / "docs");

  const ProcessResult result = run({arg(src), arg(bak), "restore"});
  EXPECT_EQ(read_file(bak / "photo.jpg"), "picture");
  const std::set<std::string> names = names_in(bak);
  EXPECT_EQ(names.count("photo.jpg"), 1u) << result.out << result.err;
  EXPECT_EQ(names.count("photo.JPG"), 0u);
  // The directory's files are the backup's whatever its spelling.
  EXPECT_EQ(read_file(bak / "docs" / "letter.txt"), "letter");
  if (GetParam().renames_directory_case) {
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(names.count("docs"), 1u) << result.out << result.err;
    EXPECT_EQ(names.count("Docs"), 0u);
  } else {
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("rename(" + arg(bak / "Docs") + "): "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("; kept as " + arg(bak / "Docs")), std::string::npos) << result.err;
  }
}

TEST_P(MediaTest, OfTwoNamesDifferingOnlyInCaseTheSecondIsRefusedWhereTheMediumFoldsCase) {
  write_file(src / "Readme.txt", "first");
  write_file(src / "README.txt", "second");
  std::string first_listed;
  for (const auto& entry : fs::directory_iterator(src)) {
    first_listed = entry.path().filename().string();
    break;
  }
  const std::string second_listed = first_listed == "Readme.txt" ? "README.txt" : "Readme.txt";
  for (const RunMode& mode : kRunModes) {
    const ProcessResult result = run(in_mode({arg(src), arg(bak)}, mode));
    if (!GetParam().folds_case) {
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(names_in(bak), (std::set<std::string>{"Readme.txt", "README.txt"}));
      continue;
    }
    EXPECT_EQ(result.status, 1) << mode.name;
    EXPECT_NE(result.err.find("getdents64(" + arg(src / second_listed) +
                              "): another entry's name differs from it only in letter case, which the backup "
                              "does not tell apart; left as it is"),
              std::string::npos)
        << mode.name << "\n" << result.err;
    EXPECT_EQ(names_in(bak), std::set<std::string>{first_listed}) << mode.name;
    EXPECT_EQ(read_file(bak / first_listed), read_file(src / first_listed)) << mode.name;
  }
}

// Two saves of the same size 1.8 s apart, within one two-second step: where
// the medium keeps fractions of a second the second is a change; where it
// keeps whole seconds or two-second steps it cannot be told, and is not.
TEST_P(MediaTest, ASameSizeSaveWithinOneTwoSecondStepIsCopiedWhereTheMediumKeepsFractions) {
  const fs::path balance = src / "balance.txt";
  write_file(balance, "balance=100");
  const time_t step = time(nullptr) / 60 * 60 - 3600;  // a whole minute: an even second in every zone
  const struct timespec first_save[2] = {{step, 100000000}, {step, 100000000}};
  ASSERT_EQ(utimensat(AT_FDCWD, balance.c_str(), first_save, 0), 0);
  ASSERT_EQ(run({arg(src), arg(bak)}).status, 0);
  struct stat kept;
  ASSERT_EQ(stat((bak / "balance.txt").c_str(), &kept), 0);
  EXPECT_EQ(kept.st_mtim.tv_nsec != 0, GetParam().keeps_fractions) << "the medium's times are not as the table says";

  write_file(balance, "balance=999");
  const struct timespec second_save[2] = {{step + 1, 900000000}, {step + 1, 900000000}};
  ASSERT_EQ(utimensat(AT_FDCWD, balance.c_str(), second_save, 0), 0);
  const ProcessResult result = run({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(read_file(bak / "balance.txt"), GetParam().keeps_fractions ? "balance=999" : "balance=100") << result.out;
  EXPECT_EQ(copies(run({arg(src), arg(bak), "restore"})), std::vector<std::string>{}) << "the next run copies again";
}

// A backup another tool made with the sources' times, as earlier versions
// made them, is current: no run copies it again.
TEST_P(MediaTest, ABackupCarryingItsSourcesTimesIsNotCopiedAgain) {
  make_home();
  fs::remove(src / "Documents" / "a:b.txt");
  fs::remove(src / "Documents" / "latest");
  const ProcessResult made = shell("cp -r --preserve=timestamps " + quoted(src) + " " + quoted(bak));
  ASSERT_EQ(made.status, 0) << made.err;
  for (const RunMode& mode : kRunModes) {
    const ProcessResult again = run(in_mode({arg(src), arg(bak)}, mode));
    EXPECT_EQ(copies(again), std::vector<std::string>{}) << mode.name;
  }
}

TEST_P(MediaTest, AFileDatedBefore1980IsCopiedOnceThenNeverAgain) {
  write_file(src / "old.txt", "from 1975");
  set_local_time(src / "old.txt", 1975, 6, 1, 12, 0, 0);
  write_file(src / "epoch.txt", "unpacked with zero times");
  fs::last_write_time(src / "epoch.txt", fs::file_time_type::clock::from_sys(std::chrono::sys_seconds{}));
  const ProcessResult first = run({arg(src), arg(bak), "restore"});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(copies(first).size(), 2u) << first.out;
  for (int i = 0; i < 2; ++i) {
    const ProcessResult again = run({arg(src), arg(bak), "restore"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(copies(again), std::vector<std::string>{}) << "run " << i;
  }
  EXPECT_EQ(read_file(bak / "old.txt"), "from 1975");
}

// The backup's top folder follows the source's as every folder below it
// does, and a run that changes nothing (but probes the medium there) leaves
// it so.
TEST_P(MediaTest, TheBackupsTopFolderTakesTheSourcesModeOwnerAndTimeOnEveryRun) {
  write_file(src / "a.txt", "a");
  ASSERT_EQ(chown(src.c_str(), 1234, 1234), 0);
  ASSERT_EQ(chmod(src.c_str(), 0700), 0);
  set_local_time(src, 2021, 3, 4, 5, 6, 8);
  struct stat want;
  ASSERT_EQ(stat(src.c_str(), &want), 0);
  for (const RunMode& mode : kRunModes) {
    fs::remove_all(bak);
    for (const char* run_kind : {"first run", "no-change run"}) {
      const ProcessResult result = run(in_mode({arg(src), arg(bak)}, mode));
      EXPECT_EQ(result.status, 0) << mode.name << ", " << run_kind << "\n" << result.err;
      struct stat have;
      ASSERT_EQ(stat(bak.c_str(), &have), 0);
      if (GetParam().keeps_modes) {
        EXPECT_EQ(have.st_mode & 07777, 0700u) << mode.name << ", " << run_kind;
      }
      if (GetParam().keeps_owners) {
        EXPECT_EQ(have.st_uid, 1234u) << mode.name << ", " << run_kind;
        EXPECT_EQ(have.st_gid, 1234u) << mode.name << ", " << run_kind;
      }
      // In whole seconds, or FAT's two-second steps, where the medium keeps no fractions.
      if (GetParam().keeps_fractions) {
        EXPECT_EQ(have.st_mtim.tv_nsec, want.st_mtim.tv_nsec) << mode.name << ", " << run_kind;
        EXPECT_EQ(have.st_mtim.tv_sec, want.st_mtim.tv_sec) << mode.name << ", " << run_kind;
      } else {
        EXPECT_LE(std::llabs(have.st_mtim.tv_sec - want.st_mtim.tv_sec), 2) << mode.name << ", " << run_kind;
      }
    }
  }
}

TEST_P(MediaTest, ALinkIsCopiedWithoutWritingItsOwnerOrTimeOntoItsTarget) {
  if (!GetParam().holds_links) GTEST_SKIP() << GetParam().name << " holds no links";
  const fs::path outside = tree / "outside.txt";
  write_file(outside, "not in the backup");
  ASSERT_EQ(chown(outside.c_str(), 4321, 4321), 0);
  set_local_time(outside, 2001, 2, 3, 4, 5, 6);
  struct stat before;
  ASSERT_EQ(stat(outside.c_str(), &before), 0);
  fs::create_symlink(outside, src / "to-outside");
  fs::create_symlink(tree / "nowhere", src / "dangling");
  ASSERT_EQ(lchown((src / "to-outside").c_str(), 1234, 1234), 0);

  for (const RunMode& mode : kRunModes) {
    const ProcessResult result = run(in_mode({arg(src), arg(bak)}, mode));
    EXPECT_EQ(result.status, 0) << mode.name << "\n" << result.err;
  }
  struct stat after;
  ASSERT_EQ(stat(outside.c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(fs::read_symlink(backing(bak / "to-outside")), outside);
  EXPECT_EQ(fs::read_symlink(backing(bak / "dangling")), tree / "nowhere");
}

// A medium without links (FAT32, exFAT) costs the links, said on every run,
// never the run: no run could store them. The first run copies the new
// folder, and its link, whole and the top link on its own; the next ones
// copy both on their own, or both with the whole tree in a first backup.
TEST_P(MediaTest, ALinkTheMediumCannotHoldIsSaidAsNotKeptOnEveryRunAndFailsNothing) {
  write_file(src / "a.txt", "a");
  ASSERT_EQ(run({arg(src), arg(bak)}).status, 0);
  fs::create_symlink("a.txt", src / "top");
  write_file(src / "new" / "b.txt", "b");
  fs::create_symlink("b.txt", src / "new" / "inner");
  const bool held = GetParam().holds_links;
  std::vector<std::string> said_not_kept;
  if (!held) {
    for (const fs::path& link : {src / "new" / "inner", src / "top"})
      said_not_kept.push_back("not kept: " + arg(link) + " (a link; " + arg(bak) + " keeps no links)");
  }
  const RunMode runs[] = {
      {"restore with a new folder", {"restore"}}, {"restore again", {"restore"}}, {"first backup again", {}}};
  for (std::size_t i = 0; i < std::size(runs); ++i) {
    const RunMode& mode = runs[i];
    const ProcessResult result = run(in_mode({arg(src), arg(bak)}, mode));
    EXPECT_EQ(result.status, 0) << mode.name << "\n" << result.err;
    const RunErrors err = split_run_line(result.err);
    EXPECT_EQ(err.before, "") << mode.name;
    ASSERT_TRUE(err.totals) << mode.name << "\n" << result.err;
    EXPECT_EQ(err.totals->failed, 0u) << mode.name;
    EXPECT_EQ(err.totals->links_not_kept, held ? 0u : 2u) << mode.name;
    EXPECT_EQ(not_kept_lines(result), said_not_kept) << mode.name << "\n" << result.out;
    EXPECT_EQ(dropped(result).count("links"), held ? 0u : 1u) << mode.name << "\n" << result.out;
    if (i > 0) {
      EXPECT_EQ(copies(result), std::vector<std::string>{}) << mode.name;
    }
  }
  EXPECT_EQ(read_file(bak / "new" / "b.txt"), "b");
  if (held) {
    EXPECT_EQ(fs::read_symlink(backing(bak / "top")), "a.txt");
    EXPECT_EQ(fs::read_symlink(backing(bak / "new" / "inner")), "b.txt");
  } else {
    // Nothing left in their place, and no probe either.
    EXPECT_EQ(names_in(bak), (std::set<std::string>{"a.txt", "new"}));
    EXPECT_EQ(names_in(bak / "new"), std::set<std::string>{"b.txt"});
  }
}

TEST_P(MediaTest, AsRootATreeOfAnotherUserCostsNoOwnerFailureWhereTheMediumKeepsNoOwners) {
  if (geteuid() != 0) GTEST_SKIP() << "only root gives files their owners";
  write_file(src / "d" / "e" / "f.txt", "f");
  write_file(src / "d" / "g.txt", "g");
  for (const auto& entry : fs::recursive_directory_iterator(src)) ASSERT_EQ(lchown(entry.path().c_str(), 1234, 5678), 0);
  for (const RunMode& mode : kRunModes) {
    const ProcessResult result = run(in_mode({arg(src), arg(bak)}, mode));
    EXPECT_EQ(result.status, 0) << mode.name << "\n" << result.err;
    const RunErrors said = split_run_line(result.err);
    EXPECT_EQ(said.before, "") << mode.name;
    ASSERT_TRUE(said.totals) << mode.name << "\n" << result.err;
  }
  struct stat copied;
  ASSERT_EQ(stat((bak / "d" / "e" / "f.txt").c_str(), &copied), 0);
  if (GetParam().keeps_owners) {
    EXPECT_EQ(copied.st_uid, 1234u);
    EXPECT_EQ(copied.st_gid, 5678u);
  }
  EXPECT_EQ(read_file(bak / "d" / "e" / "f.txt"), "f");
}

// Sparse sources: the medium's limit is met without writing gigabytes.
TEST_P(MediaTest, AFileLargerThanTheMediumAllowsIsRefusedWithTheReason) {
  if (!GetParam().below_4_gib) GTEST_SKIP() << GetParam().name << " keeps files past 4 GiB";
  write_file(src / "small.txt", "small");
  write_file(src / "disk.img", "x");
  fs::resize_file(src / "disk.img", std::uintmax_t{5} << 30);
  const ProcessResult result = run({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("write(" + arg(bak / "disk.img") + "): larger than the destination's file system allows"),
            std::string::npos)
      << result.err;
  EXPECT_FALSE(fs::exists(bak / "disk.img"));
  EXPECT_EQ(read_file(bak / "small.txt"), "small");
  EXPECT_EQ(names_in(bak), std::set<std::string>{"small.txt"}) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Media, MediaTest, testing::ValuesIn(kMedia), case_name<Medium>);

}  // namespace
}  // namespace mirt::test
