// The look-ahead reads listings before the walk gets there, so its answers
// can be older than the walk's decision. Here both trees change after the
// look-ahead has read all of them and before the prune walk runs: nothing
// may be removed on what it read earlier, and what is still gone is still
// removed.

#include "ahead/look_ahead_file_system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/copier.h"
#include "report.h"
#include "support/temp_tree.h"
#include "walk/path_buffer.h"
#include "walk/prune_walk.h"

namespace mirt {
namespace {

using test::fs::exists;
using test::write_file;

TEST(LookAheadTest, NothingIsRemovedOnAnAnswerReadBeforeTheTreesChanged) {
  test::TempTree tree;
  const test::fs::path src = tree / "src", bak = tree / "bak";
  constexpr int kDirectories = 20;
  for (int d = 0; d < kDirectories; ++d) {
    const std::string dir = "d" + std::to_string(d);
    write_file(src / dir / "keep.txt", "k");
    write_file(bak / dir / "keep.txt", "k");
  }
  // Not in the source when the look-ahead reads it; the source gains them
  // before the walk decides.
  write_file(bak / "d7" / "back.txt", "b");
  write_file(bak / "d7" / "back_dir" / "x.txt", "x");
  // Of another kind in the source when the look-ahead reads it, which would
  // remove them; the source takes the backup's kind before the walk decides.
  write_file(bak / "d12" / "a_file", "f");
  test::fs::create_directories(src / "d12" / "a_file");
  write_file(bak / "d14" / "a_dir" / "z.txt", "z");
  write_file(src / "d14" / "a_dir", "a file for now");
  // Gone from the source all along: still removed.
  write_file(bak / "d9" / "gone.txt", "g");
  write_file(bak / "d9" / "gone_dir" / "y.txt", "y");

  const std::unique_ptr<FileSystem> own = make_file_system();
  PrefetchLimits limits;
  limits.first_workers = limits.max_workers = 4;
  LookAheadFileSystem ahead(*own, make_file_system, limits);
  ahead.confine_changes_to(bak.c_str());
  ahead.expect_prune(bak.c_str(), src.c_str());
  // Every directory of the backup (the root, the twenty, back_dir, gone_dir
  // and a_dir), read ahead of a walk that has not started yet.
  constexpr std::size_t kBackupDirectories = kDirectories + 4;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (ahead.ready() < kBackupDirectories && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(ahead.ready(), kBackupDirectories);

  write_file(src / "d7" / "back.txt", "b");
  write_file(src / "d7" / "back_dir" / "x.txt", "x");
  test::fs::remove(src / "d12" / "a_file");
  write_file(src / "d12" / "a_file", "f");
  test::fs::remove(src / "d14" / "a_dir");
  write_file(src / "d14" / "a_dir" / "z.txt", "z");
  // The backup gains an entry after its listing was read: this run does not
  // see it, so it is not removed either.
  write_file(bak / "d3" / "new_in_backup.txt", "n");

  Report report;
  std::string err;
  const std::unique_ptr<Copier> copier = make_copier(report);
  WalkServices services{ahead, *copier, report};
  PathBuffer destination, source;
  ASSERT_TRUE(destination.assign(bak.string()));
  ASSERT_TRUE(source.assign(src.string()));
  const std::unique_ptr<HeldDirectory> held = ahead.hold(src.c_str(), &err);
  ASSERT_TRUE(held) << err;
  prune_walk(destination, source, *held, services);
  ahead.walks_done();

  EXPECT_EQ(report.failures(), 0);
  EXPECT_TRUE(exists(bak / "d7" / "back.txt"));
  EXPECT_TRUE(exists(bak / "d7" / "back_dir" / "x.txt"));
  EXPECT_TRUE(exists(bak / "d12" / "a_file"));
  EXPECT_TRUE(exists(bak / "d14" / "a_dir" / "z.txt"));
  EXPECT_TRUE(exists(bak / "d3" / "new_in_backup.txt"));
  EXPECT_FALSE(exists(bak / "d9" / "gone.txt"));
  EXPECT_FALSE(exists(bak / "d9" / "gone_dir"));
  for (int d = 0; d < kDirectories; ++d) EXPECT_TRUE(exists(bak / ("d" + std::to_string(d)) / "keep.txt")) << d;
}

}  // namespace
}  // namespace mirt
