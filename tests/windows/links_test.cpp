// Directory links on both sides of a Windows run. In the source they are
// walked as the directories they show, unless walking one would go wrong;
// in the backup nothing is ever written through one, in either mode. Wine
// makes these links as Unix symbolic links (junctions it cannot make), and
// removes a link's target instead of the link (its quirk): each test here
// checks what lies behind a backup link, never that the link went.

#include <windows.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "support/mirror_fixture.h"
#include "support/windows_entries.h"
#include "support/xcopy_double.h"

namespace mirt::test {
namespace {

class LinkTest : public MirrorTest {
 protected:
  LinkTest() : outside(tree / "outside") {
    write_file(outside / "f.txt", "precious");
    write_file(outside / "sub" / "g.txt", "g");
  }

  // A later write time than the first, in a step of its own.
  void rewrite(const fs::path& path, const std::string& content) {
    const auto before = fs::last_write_time(path);
    write_file(path, content);
    fs::last_write_time(path, before + std::chrono::seconds(10));
  }

  static int count(const std::string& text, const std::string& piece) {
    int found = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++found;
    return found;
  }

  fs::path outside;
  XcopyLog log{tree};
};

TEST_F(LinkTest, ASourceLinkIsComparedFileByFile) {
  const DirectoryLink link(src / "link", outside);
  ASSERT_EQ(mirt({arg(src), arg(bak), "restore"}).status, 0);
  EXPECT_EQ(snapshot(bak / "link"), snapshot(outside));
  const std::size_t first_runs = log.runs().size();

  const ProcessResult unchanged = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(unchanged.status, 0) << unchanged.err;
  EXPECT_EQ(log.runs().size(), first_runs) << "a second run copied again";
  EXPECT_EQ(removal_lines(unchanged.out), std::vector<std::string>{});

  rewrite(outside / "f.txt", "changed");
  fs::remove(outside / "sub" / "g.txt");
  const ProcessResult changed = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(changed.status, 0) << changed.err;
  const auto runs = log.runs();
  EXPECT_EQ(std::vector<Args>(runs.begin() + first_runs, runs.end()),
            std::vector<Args>{file_copy(src / "link" / "f.txt", bak / "link")});
  EXPECT_EQ(removal_lines(changed.out), std::vector<std::string>{"rm file: " + arg(bak / "link" / "sub" / "g.txt") + " "});
  EXPECT_EQ(snapshot(bak / "link"), snapshot(outside));
}

// Walking a link to a folder above it would never end, and one to a folder
// beside it would back that folder up twice: both are left out, with one
// note each, and the run is a success.
TEST_F(LinkTest, LinksBackIntoTheSourceAreNotWalkedTwice) {
  write_file(src / "real" / "f.txt", "f");
  const DirectoryLink loop(src / "loop", src);
  const DirectoryLink alias(src / "alias", src / "real");
  for (const char* mode : {"", "restore"}) {
    Args args{arg(src), arg(bak)};
    if (*mode) args.push_back(mode);
    const ProcessResult result = mirt(args);
    EXPECT_EQ(result.status, 0) << mode << "\n" << result.err << result.out;
    for (const char* name : {"loop", "alias"})
      EXPECT_EQ(count(result.out, "not walked (" + arg(src / name) + "): a link into the source tree"), 1)
          << mode << "\n" << result.out;
    EXPECT_EQ(names_in(bak), std::set<std::wstring>{L"real"});
    EXPECT_EQ(read_file(bak / "real" / "f.txt"), "f");
  }
  // The first backup still copies what it can in whole trees.
  EXPECT_EQ(log.runs().front(), first_backup(src / "real", bak / "real"));
}

// A file that differs at the top, and a file of the same name below, where
// the backup holds a link: the copy of the one file writes that one file.
// The link is removed as a link before its directory is copied; under Wine
// that removal hits the link's non-empty target and is refused, so the run
// reports it and copies nothing there, through the link or otherwise.
TEST_F(LinkTest, AFileCopyWritesThatOneFileAndNothingThroughALink) {
  write_file(src / "f.txt", "new");
  write_file(src / "sub" / "f.txt", "would spill");
  write_file(bak / "f.txt", "old");
  set_local_time(bak / "f.txt", 2000, 1, 1, 0, 0, 0);
  const DirectoryLink link(bak / "sub", outside);
  const auto before = snapshot(outside);
  const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(snapshot(outside), before);
  EXPECT_EQ(read_file(bak / "f.txt"), "new");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err.rfind("DeleteFile(" + arg(bak / "sub") + "): ", 0), 0u) << result.err;
  EXPECT_EQ(log.runs(), std::vector<Args>{file_copy(src / "f.txt", bak)});
}

// The first backup's one xcopy run would write through a link already in
// the backup: such a backup is walked, every tree without links still
// going whole, and the link is removed as a link (refused under Wine, as
// above, and reported).
TEST_F(LinkTest, TheFirstBackupNeverWritesThroughALinkInTheBackup) {
  write_file(src / "a.txt", "a");
  write_file(src / "sub" / "f.txt", "would land outside");
  write_file(src / "other" / "o.txt", "o");
  const DirectoryLink link(bak / "sub", outside);
  const auto before = snapshot(outside);
  const ProcessResult result = mirt({arg(src), arg(bak)});
  EXPECT_EQ(snapshot(outside), before);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err.rfind("DeleteFile(" + arg(bak / "sub") + "): ", 0), 0u) << result.err;
  EXPECT_EQ(read_file(bak / "a.txt"), "a");
  EXPECT_EQ(read_file(bak / "other" / "o.txt"), "o");
  EXPECT_EQ(log.runs(), (std::vector<Args>{file_copy(src / "a.txt", bak),
                                           first_backup(src / "other", bak / "other")}));
}

// On Windows a junction to an unplugged drive is listed and its lookup
// fails; Wine hides such a link from the listing. Either way its backup is
// what is left of that data: it stays, and the run says why.
TEST_F(LinkTest, ADanglingSourceLinkKeepsItsBackup) {
  write_file(src / "keep.txt", "k");
  write_file(bak / "keep.txt", "k");
  write_file(bak / "gone" / "f.txt", "only copy");
  dangling_link(src / "gone", tree / "unplugged");
  const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(read_file(bak / "gone" / "f.txt"), "only copy");
  EXPECT_EQ(removal_lines(result.out), std::vector<std::string>{});
  EXPECT_NE(result.err.find("(" + arg(src / "gone") + "): "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("(kept " + arg(bak / "gone") + ")"), std::string::npos) << result.err;
}

// Root passes every permission check, so a listing refused as Windows
// refuses a profile's legacy junctions needs a process without that power:
// ctest runs these tests once more with every capability dropped and
// MIRT_WITHOUT_CAPABILITIES set (UnprivilegedLinkTest). Elsewhere they
// stand aside; there, a listing that is not refused fails them.
bool without_capabilities() { return std::getenv("MIRT_WITHOUT_CAPABILITIES") != nullptr; }

class UnprivilegedLinkTest : public LinkTest {};

TEST_F(UnprivilegedLinkTest, ASourceLinkThatRefusesListingIsNotedOnceAndLeftOut) {
  if (!without_capabilities()) GTEST_SKIP() << "runs in UnprivilegedLinkTest, without the capabilities";
  write_file(src / "keep.txt", "k");
  const DirectoryLink link(src / "My Music", outside);
  for (const char* mode : {"", "restore"}) {
    Args args{arg(src), arg(bak)};
    if (*mode) args.push_back(mode);
    ProcessResult result;
    {
      const Unlistable locked(outside);
      result = mirt(args);
    }
    EXPECT_EQ(result.status, 0) << mode << "\n" << result.err << result.out;
    EXPECT_EQ(split_run_line(result.err).before, "") << mode << "\n" << result.err;
    EXPECT_EQ(count(result.out, "not walked (" + arg(src / "My Music") + "): a directory link"), 1)
        << mode << "\n" << result.out;
    EXPECT_EQ(count(result.out, "left out of the backup"), 1) << mode << "\n" << result.out;
    EXPECT_EQ(names_in(bak), std::set<std::wstring>{L"keep.txt"}) << mode;
  }
}

}  // namespace
}  // namespace mirt::test
