// A preview against the restore run that follows it on the same trees: the
// preview prints exactly the copy and removal lines the run then prints,
// counts them in its summary line, and leaves both trees as they were.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "support/mirror_fixture.h"
#include "support/unprivileged.h"

namespace mirt::test {
namespace {

struct PreviewCase {
  const char* name;
  std::function<void(const fs::path& src, const fs::path& bak)> make;
  const char* summary;
  int preview_status = 0;
  int restore_status = 0;
  // Run as an ordinary user, with these entries closed after the hand-over.
  std::function<void(const fs::path& src, const fs::path& bak)> lock = {};
  friend void PrintTo(const PreviewCase& c, std::ostream* os) { *os << c.name; }
};

class PreviewTest : public MirrorTest, public testing::WithParamInterface<PreviewCase> {
 protected:
  ProcessResult engine(const std::string& mode) {
    const std::vector<std::string> args{arg(src), arg(bak), mode};
    return GetParam().lock ? mirt_as_nobody(args) : mirt(args);
  }
};

TEST_P(PreviewTest, ListsWhatRestoreThenDoesAndChangesNothing) {
  const PreviewCase& c = GetParam();
  c.make(src, bak);
  if (c.lock) {
    hand_over(tree.root());
    c.lock(src, bak);
  }
  const auto source_before = snapshot(src), backup_before = snapshot(bak);

  const ProcessResult preview = engine("preview");
  EXPECT_EQ(snapshot(src), source_before) << "the preview changed the source";
  EXPECT_EQ(snapshot(bak), backup_before) << "the preview changed the backup";
  const PreviewOutput planned = split_preview(preview.out);
  EXPECT_EQ(planned.summary, c.summary) << preview.out;
  EXPECT_NE(planned.summary.find(", overwrite " + std::to_string(planned.marked.size()) + " newer files"),
            std::string::npos)
      << "the marked lines are not the ones counted\n"
      << preview.out;
  EXPECT_EQ(preview.status, c.preview_status) << preview.err;

  const ProcessResult restore = engine("restore");
  EXPECT_EQ(restore.status, c.restore_status) << restore.err;
  EXPECT_EQ(planned.plan, copy_and_removal_lines(restore.out)) << "preview:\n" << preview.out << "restore:\n"
                                                               << restore.out;
  EXPECT_NE(snapshot(bak), backup_before) << "the case gave restore nothing to do";
}

void lock_up(const fs::path& path) { ASSERT_EQ(chmod(path.c_str(), 0), 0) << path; }

INSTANTIATE_TEST_SUITE_P(
    States, PreviewTest,
    testing::Values(
        PreviewCase{"new_files_and_directories",
                    [](const fs::path& src, const fs::path&) {
                      write_file(src / "a.txt", "aaa");
                      write_file(src / "dir" / "x", "xx");
                      write_file(src / "dir" / "deeper" / "y", "yyyy");
                      fs::create_directories(src / "dir" / "empty");
                      write_file(src / ".hidden", "h");
                    },
                    "preview: copy 4 files (10 bytes), remove 0 of 0 entries, overwrite 0 newer files"},
        PreviewCase{"changed_and_unchanged",
                    [](const fs::path& src, const fs::path& bak) {
                      write_file(src / "same", "same");
                      write_file(bak / "same", "same");
                      write_file(src / "sub" / "changed", "new text");
                      write_file(bak / "sub" / "changed", "old");
                      for (const fs::path& f : {src / "same", bak / "same", bak / "sub" / "changed"})
                        set_local_time(f, 2022, 3, 1, 9, 0, 0);
                    },
                    "preview: copy 1 files (8 bytes), remove 0 of 3 entries, overwrite 0 newer files"},
        PreviewCase{"newer_in_the_destination",
                    [](const fs::path& src, const fs::path& bak) {
                      write_file(src / "f", "src");
                      write_file(bak / "f", "newer");
                      set_local_time(src / "f", 2020, 1, 1, 10, 0, 0);
                      set_local_time(bak / "f", 2021, 1, 1, 10, 0, 0);
                      write_file(src / "g", "gg");
                      write_file(bak / "g", "older");
                      set_local_time(bak / "g", 2019, 1, 1, 10, 0, 0);
                    },
                    "preview: copy 2 files (5 bytes), remove 0 of 2 entries, overwrite 1 newer files"},
        PreviewCase{"deleted_in_the_source",
                    [](const fs::path& src, const fs::path& bak) {
                      write_file(src / "kept", "k");
                      write_file(bak / "kept", "k");
                      set_local_time(src / "kept", 2022, 3, 1, 9, 0, 0);
                      set_local_time(bak / "kept", 2022, 3, 1, 9, 0, 0);
                      write_file(bak / "gone.txt", "g");
                      write_file(bak / "old" / "a", "a");
                      write_file(bak / "old" / "sub" / "b", "b");
                      fs::create_symlink("/", bak / "old" / "sub" / "root-link");
                    },
                    "preview: copy 0 files (0 bytes), remove 6 of 7 entries, overwrite 0 newer files"},
        PreviewCase{"kinds_that_differ",
                    [](const fs::path& src, const fs::path& bak) {
                      write_file(src / "n" / "inside.txt", "i");
                      fs::create_directories(src / "n" / "subdir");
                      write_file(bak / "n", "a file where the source has a directory");
                      write_file(src / "m", "a file where the backup has a directory");
                      write_file(bak / "m" / "child.txt", "c");
                    },
                    "preview: copy 2 files (40 bytes), remove 3 of 3 entries, overwrite 0 newer files", 0, 0},
        PreviewCase{"links",
                    [](const fs::path& src, const fs::path& bak) {
                      fs::create_symlink("target-nowhere", src / "link");
                      fs::create_directories(src / "d");
                      write_file(src / "d" / "x", "x");
                      fs::create_directory_symlink("/tmp", bak / "d");
                      fs::create_directory_symlink("/", bak / "stale-link");
                    },
                    "preview: copy 2 files (1 bytes), remove 2 of 2 entries, overwrite 0 newer files", 0, 0},
        PreviewCase{"unreadable_entries",
                    [](const fs::path& src, const fs::path& bak) {
                      write_file(src / "secret", "new");
                      write_file(bak / "secret", "old");
                      write_file(src / "fresh" / "ok.txt", "ok");
                      write_file(src / "fresh" / "closed.txt", "no");
                      write_file(src / "locked" / "a.txt", "a");
                      write_file(bak / "locked" / "a.txt", "backup of a locked file");
                      write_file(src / "shut" / "y", "y");
                      write_file(bak / "shut" / "x", "x");
                      write_file(src / "unread", "u");
                      write_file(bak / "unread", "stale");
                      // Older than their sources whatever the clock did
                      // between the writes: none is a newer file overwritten.
                      for (const char* copy : {"secret", "locked/a.txt", "unread"})
                        set_local_time(bak / copy, 2001, 2, 3, 4, 5, 6);
                    },
                    // bak/shut holds one entry more, which no one but root can list
                    "preview: copy 2 files (3 bytes), remove 0 of 5 entries, overwrite 0 newer files", 1, 1,
                    [](const fs::path& src, const fs::path& bak) {
                      lock_up(src / "secret");
                      lock_up(src / "fresh" / "closed.txt");
                      lock_up(src / "locked");
                      lock_up(bak / "shut");
                      lock_up(bak / "unread");
                    }}),
    case_name<PreviewCase>);

// The destination's parents are created through a link as the run would.
TEST_F(MirrorTest, APreviewOfANewDestinationReachedThroughALinkCreatesNothing) {
  write_file(src / "a.txt", "a");
  fs::create_directories(tree / "real");
  fs::create_directory_symlink(tree / "real", tree / "link");
  const fs::path fresh = tree / "link" / "new" / "bak";
  const ProcessResult preview = mirt({arg(src), arg(fresh), "preview"});
  EXPECT_EQ(preview.status, 0) << preview.err;
  EXPECT_TRUE(fs::is_empty(tree / "real")) << "the preview created the destination";
  const ProcessResult restore = mirt({arg(src), arg(fresh), "restore"});
  EXPECT_EQ(split_preview(preview.out).plan, copy_and_removal_lines(restore.out)) << preview.out << restore.out;
  EXPECT_EQ(read_file(tree / "real" / "new" / "bak" / "a.txt"), "a");
}

}  // namespace
}  // namespace mirt::test
