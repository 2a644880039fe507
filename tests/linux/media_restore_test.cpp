// A restore from a medium into a working folder: what the medium could never
// hold (links, names it refuses) is no entry the user removed, so it stays;
// and where the medium keeps no permission bits or owners, the folder's
// files keep theirs rather than taking the medium's pretend ones.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/media_fixture.h"

namespace mirt::test {
namespace {

mode_t current_umask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The entries of `home` the medium's copy lacks, counted as a prune meets
// them: a directory it lacks is one entry, whatever it holds.
int absent_from(const fs::path& home, const fs::path& copy) {
  int absent = 0;
  for (auto it = fs::recursive_directory_iterator(home); it != fs::recursive_directory_iterator(); ++it) {
    if (fs::symlink_status(copy / it->path().lexically_relative(home)).type() != fs::file_type::not_found) continue;
    ++absent;
    if (it->is_directory() && !it->is_symlink()) it.disable_recursion_pending();
  }
  return absent;
}

// The lines a run or a preview says of the entries it copies, removes or leaves.
std::vector<std::string> said(const ProcessResult& result) {
  std::vector<std::string> lines = copy_and_removal_lines(result.out);
  for (const std::string& line : lines_of(result.out))
    if (line.rfind("note: ", 0) == 0 && line.find(" such entries of ") != std::string::npos) lines.push_back(line);
  return lines;
}

TEST_P(MediaTest, ARestoreFromTheMediumKeepsWhatItCouldNeverHoldAndTheFoldersOwnModes) {
  if (GetParam().holds_links && GetParam().keeps_modes) GTEST_SKIP() << GetParam().name << " keeps everything";
  const mode_t mask = current_umask();
  write_file(src / "Documents" / "notes.txt", "notes\n");
  write_file(src / "Documents" / "stale.txt", "removed from the stick");
  write_file(src / "Meeting 10:30.txt", "agenda");
  write_file(src / "caf\xc3\xa9.txt", "menu");
  write_file(src / "Q&A?" / "answers.txt", "42");
  write_file(src / "bin" / "run.sh", "#!/bin/sh\n");
  make_old_link("notes.txt", src / "Documents" / "latest", 1);
  fs::create_directory_symlink("Documents", src / "docs");
  ASSERT_EQ(chmod((src / "Documents" / "notes.txt").c_str(), 0640), 0);
  ASSERT_EQ(chmod((src / "bin" / "run.sh").c_str(), 0755), 0);
  ASSERT_EQ(chmod((src / "Documents").c_str(), 0750), 0);
  const bool as_root = geteuid() == 0;
  if (as_root) {
    ASSERT_EQ(chown((src / "Documents" / "notes.txt").c_str(), 1234, 1234), 0);
  }
  // Saved an hour before it is edited on the stick, whose times are whole seconds.
  fs::last_write_time(src / "Documents" / "notes.txt", fs::file_time_type::clock::now() - std::chrono::hours(1));
  run({arg(src), arg(bak)});
  ASSERT_TRUE(fs::exists(bak / "Documents" / "notes.txt"));
  const int unheld = absent_from(src, bak);

  // Changed on the stick: one file rewritten, one added in a new folder and
  // one beside it, one removed.
  // Saved as editors save, in a new file renamed over the old one: fusefat
  // leaves a file rewritten in place its old time.
  write_file(bak / "Documents" / "notes.new", "notes, edited on another computer\n");
  fs::rename(bak / "Documents" / "notes.new", bak / "Documents" / "notes.txt");
  write_file(bak / "Documents" / "new.txt", "new");
  write_file(bak / "Projects" / "plan.txt", "plan");
  fs::remove(bak / "Documents" / "stale.txt");

  const ProcessResult preview = run({arg(bak), arg(src), "preview"});
  const ProcessResult restore = run({arg(bak), arg(src), "restore"});
  EXPECT_EQ(restore.status, 0) << restore.err;
  EXPECT_EQ(said(preview), said(restore)) << preview.out << "\n" << restore.out;
  std::vector<std::string> notes;
  for (const std::string& line : lines_of(restore.out))
    if (line.rfind("note: " + arg(bak) + " keeps ", 0) == 0) notes.push_back(line);
  if (unheld == 0) {
    EXPECT_EQ(notes, std::vector<std::string>{}) << restore.out;
  } else {
    ASSERT_EQ(notes.size(), 1u) << restore.out;
    EXPECT_TRUE(
        notes[0].ends_with("; left " + std::to_string(unheld) + " such entries of " + arg(src) + " as they are"))
        << notes[0];
  }

  EXPECT_EQ(read_file(src / "Meeting 10:30.txt"), "agenda");
  EXPECT_EQ(read_file(src / "caf\xc3\xa9.txt"), "menu");
  EXPECT_EQ(read_file(src / "Q&A?" / "answers.txt"), "42");
  EXPECT_EQ(fs::read_symlink(src / "Documents" / "latest"), "notes.txt");
  EXPECT_EQ(fs::read_symlink(src / "docs"), "Documents");
  EXPECT_FALSE(fs::exists(src / "Documents" / "stale.txt")) << "what the stick could hold and lacks still goes";
  EXPECT_EQ(read_file(src / "Documents" / "notes.txt"), "notes, edited on another computer\n");
  EXPECT_EQ(read_file(src / "Projects" / "plan.txt"), "plan");

  // The replaced file keeps its mode and owner, the folders theirs, and
  // what is new gets what the user's new files and folders get.
  EXPECT_EQ(mode_of(src / "Documents" / "notes.txt"), 0640u);
  EXPECT_EQ(mode_of(src / "bin" / "run.sh"), 0755u);
  EXPECT_EQ(mode_of(src / "Documents"), 0750u);
  EXPECT_EQ(mode_of(src / "Documents" / "new.txt"), 0666u & ~mask);
  EXPECT_EQ(mode_of(src / "Projects" / "plan.txt"), 0666u & ~mask);
  EXPECT_EQ(mode_of(src / "Projects"), 0777u & ~mask);
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (entry.is_symlink()) continue;
    EXPECT_NE(mode_of(entry.path()), 0777u) << entry.path();
  }
  if (as_root) {
    struct stat notes_st {};
    ASSERT_EQ(stat((src / "Documents" / "notes.txt").c_str(), &notes_st), 0);
    EXPECT_EQ(notes_st.st_uid, 1234u);
    EXPECT_EQ(notes_st.st_gid, 1234u);
  }

  const ProcessResult again_preview = run({arg(bak), arg(src), "preview"});
  const ProcessResult again = run({arg(bak), arg(src), "restore"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(copies(again), std::vector<std::string>{}) << again.out;
  EXPECT_EQ(said(again_preview), said(again));
  EXPECT_EQ(mode_of(src / "Documents"), 0750u);
}

// A backup to a medium without links, planned first: the preview says each
// link as the run does, and copies none.
TEST_P(MediaTest, APreviewToAMediumWithoutLinksSaysThemNotKeptAsTheRunDoes) {
  if (GetParam().holds_links) GTEST_SKIP() << GetParam().name << " holds links";
  write_file(src / "a.txt", "a");
  ASSERT_EQ(run({arg(src), arg(bak)}).status, 0);
  fs::create_symlink("a.txt", src / "top");
  write_file(src / "b.txt", "b");
  const ProcessResult preview = run({arg(src), arg(bak), "preview"});
  const ProcessResult restore = run({arg(src), arg(bak), "restore"});
  EXPECT_EQ(restore.status, 0) << restore.err;
  EXPECT_EQ(copies(preview), copies(restore)) << preview.out;
  EXPECT_EQ(not_kept_lines(preview), not_kept_lines(restore)) << preview.out;
  EXPECT_EQ(not_kept_lines(restore).size(), 1u) << restore.out;
}

}  // namespace
}  // namespace mirt::test
