// A directory of the backup swapped for a link to somewhere else while the
// prune walk is deleting its entries, or while copies are written into it:
// not one file outside may go or appear.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "linux/staged_run.h"
#include "support/mirror_fixture.h"

namespace mirt::test {
namespace {

class SwapTest : public MirrorTest {
 protected:
  // A restore run while bak/keep keeps trading places with a link to the
  // outside directory. The exchange is atomic: bak/keep is always either the
  // real directory or the link.
  ProcessResult run_while_swapping() {
    fs::remove_all(parked);
    fs::create_directory_symlink(outside, parked);
    std::atomic<bool> done = false;
    std::thread swapper([&] {
      while (!done) renameat2(AT_FDCWD, (bak / "keep").c_str(), AT_FDCWD, parked.c_str(), RENAME_EXCHANGE);
    });
    const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
    done = true;
    swapper.join();
    EXPECT_TRUE(result.status == 0 || result.status == 1) << result.err;
    return result;
  }

  const fs::path outside = tree / "outside";
  const fs::path parked = tree / "parked";
};

TEST_F(SwapTest, ADirectorySwappedForALinkMidPruneNeverLeadsOutside) {
  constexpr int kFiles = 1500;
  for (int i = 0; i < kFiles; ++i) write_file(outside / ("f" + std::to_string(i)), "precious");
  fs::create_directories(src / "keep");
  for (int round = 0; round < 6; ++round) {
    for (int i = 0; i < kFiles; ++i) write_file(bak / "keep" / ("f" + std::to_string(i)), "stale");
    run_while_swapping();
    // The swaps may have stopped with the link in place, or the engine may
    // have replaced the link with a directory of its own; put the real
    // directory back for the next round (a link is removed as a link).
    if (!fs::is_symlink(parked)) {
      if (fs::is_symlink(bak / "keep"))
        fs::remove(bak / "keep");
      else
        fs::remove_all(bak / "keep");
      fs::rename(parked, bak / "keep");
    }
    int left = 0;
    for (const auto& entry : fs::directory_iterator(outside)) left += read_file(entry.path()) == "precious";
    ASSERT_EQ(left, kFiles) << "round " << round << " deleted outside the backup";
  }
}

TEST_F(SwapTest, ADirectorySwappedForALinkMidCopyIsNeverWrittenThrough) {
  fs::create_directories(outside);
  for (int i = 0; i < 1500; ++i) write_file(src / "keep" / ("f" + std::to_string(i)), "new");
  for (int round = 0; round < 6; ++round) {
    fs::remove_all(bak / "keep");  // a link or the directory: neither is followed
    fs::create_directories(bak / "keep");
    run_while_swapping();
    ASSERT_TRUE(fs::is_empty(outside)) << "round " << round << " wrote outside the backup";
  }
}

// A directory the source lacks goes whole; just as the prune has found it
// missing from the source, it is swapped for a link to an outside directory.
// Removed or kept, the link goes or moves as a link: not one outside file
// is deleted or moved.
struct Keeping {
  const char* name;
  const char* days;
  friend void PrintTo(const Keeping& k, std::ostream* os) { *os << k.name; }
};

class WholeRemovalSwapTest : public MirrorTest, public testing::WithParamInterface<Keeping> {};

TEST_P(WholeRemovalSwapTest, ADirectorySwappedForALinkOnceFoundAbsentNeverLeadsOutside) {
  const KeptDays keeping(GetParam().days);
  const fs::path outside = tree / "outside";
  const std::vector<std::string> names{"a", "b", "c"};
  for (const std::string& name : names) {
    write_file(outside / name, "precious");
    write_file(bak / "old" / name, "stale");
  }
  write_file(src / "f", "f");
  const std::string old = arg(bak / "old");
  // The prune's lookup of src/old comes after it listed bak/old as a directory.
  const ProcessResult result =
      mirt_staged({arg(src), arg(bak), "restore"}, "stat", 1, arg(src / "old") + "$",
                  "mv '" + old + "' '" + arg(tree / "parked") + "' && ln -s '" + arg(outside) + "' '" + old + "'");
  ASSERT_TRUE(fs::exists(tree / "parked" / "a")) << "bak/old was not swapped during the run";
  EXPECT_TRUE(result.status == 0 || result.status == 1) << result.err;
  EXPECT_NE(result.out.find("rm dir: " + old), std::string::npos) << "bak/old was not removed whole:\n" << result.out;
  for (const std::string& name : names)
    EXPECT_EQ(read_file(outside / name), "precious") << name << " outside the backup was deleted or moved";
  EXPECT_FALSE(fs::is_symlink(bak / "old")) << "the link is still there";
  int kept_links = 0;
  if (fs::exists(bak / ".mirt-versions"))
    for (const auto& run : fs::directory_iterator(bak / ".mirt-versions"))
      kept_links += fs::is_symlink(run.path() / "old");
  EXPECT_EQ(kept_links, std::string(GetParam().days) == "0" ? 0 : 1) << "the link was not kept as a link";
}

INSTANTIATE_TEST_SUITE_P(Keeping, WholeRemovalSwapTest, testing::Values(Keeping{"removed", "0"}, Keeping{"kept", "30"}),
                         case_name<Keeping>);

}  // namespace
}  // namespace mirt::test
