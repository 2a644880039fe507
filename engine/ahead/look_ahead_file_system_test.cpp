// The look-ahead reads listings and answers before the walk gets there, so
// they can be older than the walk's decision. Here the trees change after
// the look-ahead has read all of them and before the walk runs: nothing may
// be removed on what it read earlier, and what is still gone is still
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
#include "walk/update_walk.h"

namespace mirt {
namespace {

using test::fs::exists;
using test::write_file;

constexpr int kDirectories = 20;

// Both trees hold d0 to d19 with a file each, as after an earlier run.
void write_mirrored(const test::fs::path& src, const test::fs::path& bak) {
  for (int d = 0; d < kDirectories; ++d) {
    const std::string dir = "d" + std::to_string(d);
    write_file(src / dir / "keep.txt", "k");
    write_file(bak / dir / "keep.txt", "k");
  }
}

// Waits until the look-ahead holds `directories` fetched batches.
void wait_until_read(const LookAheadFileSystem& ahead, std::size_t directories) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (ahead.ready() < directories && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(ahead.ready(), directories);
}

PrefetchLimits four_workers() {
  PrefetchLimits limits;
  limits.first_workers = limits.max_workers = 4;
  return limits;
}

// Runs `walk` through the look-ahead's services; the report's failures.
template <typename Walk>
int walk_through(LookAheadFileSystem& ahead, const test::fs::path& src, const test::fs::path& bak, Walk walk) {
  Report report;
  std::string err;
  const std::unique_ptr<Copier> copier = make_copier(report, {src.string(), bak.string()});
  WalkServices services{ahead, *copier, report, now_for_run()};
  PathBuffer destination, source;
  EXPECT_TRUE(destination.assign(bak.string()));
  EXPECT_TRUE(source.assign(src.string()));
  const std::unique_ptr<HeldDirectory> held = ahead.hold(src.c_str(), &err);
  EXPECT_TRUE(held) << err;
  if (held) walk(*held, source, destination, services);
  ahead.walks_done();
  return report.failures();
}

TEST(LookAheadTest, NothingIsRemovedOnAnAnswerReadBeforeTheTreesChanged) {
  test::TempTree tree;
  const test::fs::path src = tree / "src", bak = tree / "bak";
  write_mirrored(src, bak);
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

  const RunRoots roots{src.string(), bak.string()};
  const std::unique_ptr<FileSystem> own = make_file_system(roots);
  LookAheadFileSystem ahead(
      *own, [&] { return make_file_system(roots); }, four_workers(), LookAheadFileSystem::Start::at_once);
  ahead.expect_prune(bak.c_str(), src.c_str());
  // Every directory of the backup (the root, the twenty, back_dir, gone_dir
  // and a_dir), read ahead of a walk that has not started yet.
  wait_until_read(ahead, kDirectories + 4);

  write_file(src / "d7" / "back.txt", "b");
  write_file(src / "d7" / "back_dir" / "x.txt", "x");
  test::fs::remove(src / "d12" / "a_file");
  write_file(src / "d12" / "a_file", "f");
  test::fs::remove(src / "d14" / "a_dir");
  write_file(src / "d14" / "a_dir" / "z.txt", "z");
  // The backup gains an entry after its listing was read: this run does not
  // see it, so it is not removed either.
  write_file(bak / "d3" / "new_in_backup.txt", "n");

  const int failures = walk_through(ahead, src, bak, [](HeldDirectory& held, PathBuffer& source,
                                                         PathBuffer& destination, WalkServices& services) {
    prune_walk(destination, source, held, services);
  });

  EXPECT_EQ(failures, 0);
  EXPECT_TRUE(exists(bak / "d7" / "back.txt"));
  EXPECT_TRUE(exists(bak / "d7" / "back_dir" / "x.txt"));
  EXPECT_TRUE(exists(bak / "d12" / "a_file"));
  EXPECT_TRUE(exists(bak / "d14" / "a_dir" / "z.txt"));
  EXPECT_TRUE(exists(bak / "d3" / "new_in_backup.txt"));
  EXPECT_FALSE(exists(bak / "d9" / "gone.txt"));
  EXPECT_FALSE(exists(bak / "d9" / "gone_dir"));
  for (int d = 0; d < kDirectories; ++d) EXPECT_TRUE(exists(bak / ("d" + std::to_string(d)) / "keep.txt")) << d;
}

// The restore removes a file that stands where the source has a directory.
// Read ahead, the backup's entry was such a file; by the time the walk gets
// there it is a directory of the user's: it is walked into and kept.
TEST(LookAheadTest, TheRestoreRemovesNothingOnAKindReadBeforeTheBackupChanged) {
  test::TempTree tree;
  const test::fs::path src = tree / "src", bak = tree / "bak";
  write_mirrored(src, bak);
  write_file(src / "d5" / "x" / "inner.txt", "i");
  write_file(bak / "d5" / "x", "a file for now");

  const RunRoots roots{src.string(), bak.string()};
  const std::unique_ptr<FileSystem> own = make_file_system(roots);
  LookAheadFileSystem ahead(
      *own, [&] { return make_file_system(roots); }, four_workers(), LookAheadFileSystem::Start::at_once);
  ahead.expect_update(src.c_str(), bak.c_str());
  // The root and the twenty; d5/x is not entered on what was read.
  wait_until_read(ahead, kDirectories + 1);

  test::fs::remove(bak / "d5" / "x");
  write_file(bak / "d5" / "x" / "mine.txt", "m");

  const int failures = walk_through(ahead, src, bak, [](HeldDirectory& held, PathBuffer& source,
                                                         PathBuffer& destination, WalkServices& services) {
    update_walk(held, source, destination, services);
  });

  EXPECT_EQ(failures, 0);
  EXPECT_TRUE(exists(bak / "d5" / "x" / "mine.txt"));
  EXPECT_TRUE(exists(bak / "d5" / "x" / "inner.txt"));
  for (int d = 0; d < kDirectories; ++d) EXPECT_TRUE(exists(bak / ("d" + std::to_string(d)) / "keep.txt")) << d;
}

// The real services, with every answer about an entry whose path holds
// `far` late, as across a share; the walk's own calls to them are counted.
class DistantFileSystem : public FileSystem {
 public:
  DistantFileSystem(std::unique_ptr<FileSystem> near, std::string far) : near_(std::move(near)), far_(std::move(far)) {}
  int answers() const { return answers_; }

  std::unique_ptr<HeldDirectory> hold(const char* dir, std::string* err) override { return near_->hold(dir, err); }
  std::unique_ptr<Listing> open_listing(const char* dir, std::string* err) override {
    return near_->open_listing(dir, err);
  }
  EntryKind lookup(const char* path, std::string* err) override {
    answer(path);
    return near_->lookup(path, err);
  }
  bool same_file(const char* source, const char* destination) override {
    answer(destination);
    return near_->same_file(source, destination);
  }
  bool newer_in_source(const char* source, const char* destination) override {
    answer(destination);
    return near_->newer_in_source(source, destination);
  }
  bool make_directory(const char* path, std::string* err) override { return near_->make_directory(path, err); }
  bool remove_tree(const char* path, std::string* err) override { return near_->remove_tree(path, err); }
  bool delete_file(const char* path, std::string* err) override { return near_->delete_file(path, err); }
  bool rename_entry(const char* path, const char* new_path, std::string* err) override {
    return near_->rename_entry(path, new_path, err);
  }
  bool make_durable(std::string* err) override { return near_->make_durable(err); }

 private:
  void answer(const char* path) {
    ++answers_;
    if (std::string_view(path).find(far_) != std::string_view::npos)
      std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  std::unique_ptr<FileSystem> near_;
  const std::string far_;
  int answers_ = 0;
};

// A mirrored pair: `directories` directories of eight files each under `top`.
int write_mirrored_files(const test::fs::path& src, const test::fs::path& bak, const test::fs::path& top,
                         int directories) {
  constexpr int kFiles = 8;
  for (int d = 0; d < directories; ++d) {
    for (int f = 0; f < kFiles; ++f) {
      const test::fs::path file = top / ("d" + std::to_string(d)) / ("f" + std::to_string(f));
      write_file(src / file, "k");
      write_file(bak / file, "k");
      // Written a clock tick apart, the two would differ and be copied.
      test::fs::last_write_time(bak / file, test::fs::last_write_time(src / file));
    }
  }
  return directories * (kFiles + 1);  // a lookup per directory, a same-file test per file
}

struct DistantWalk {
  int asked_before_walk;
  int asked_by_walk;
  int workers_before_walk;
  int workers_after_walk;
  int failures;
};

DistantWalk restore_across(const test::fs::path& src, const test::fs::path& bak, const std::string& far) {
  const RunRoots roots{src.string(), bak.string()};
  DistantFileSystem own(make_file_system(roots), far);
  PrefetchLimits limits;
  limits.max_workers = 4;
  LookAheadFileSystem ahead(
      own, [&] { return std::make_unique<DistantFileSystem>(make_file_system(roots), far); }, limits,
      LookAheadFileSystem::Start::when_calls_wait);
  ahead.expect_update(src.c_str(), bak.c_str());
  DistantWalk seen{own.answers(), 0, ahead.workers(), 0, 0};
  seen.failures = walk_through(ahead, src, bak, [](HeldDirectory& held, PathBuffer& source,
                                                     PathBuffer& destination, WalkServices& services) {
    update_walk(held, source, destination, services);
  });
  seen.asked_by_walk = own.answers() - seen.asked_before_walk;
  seen.workers_after_walk = ahead.workers();
  return seen;
}

// Every answer waits: the walk's first directory, fetched on its own thread,
// shows it, and the workers start with it in hand.
TEST(LookAheadTest, WorkersStartAtOnceWhereTheFirstDirectoryWaits) {
  test::TempTree tree;
  const test::fs::path src = tree / "src", bak = tree / "bak";
  const int asked = write_mirrored_files(src, bak, "", kDirectories);

  const DistantWalk seen = restore_across(src, bak, bak.string());

  EXPECT_EQ(seen.failures, 0);
  EXPECT_EQ(seen.asked_before_walk, kDirectories);  // the first directory's lookups
  EXPECT_GE(seen.workers_before_walk, 1);
  // What the workers answered the walk does not ask again.
  EXPECT_LT(seen.asked_by_walk, asked / 4);
}

// The first directory and what follows answer at once, a subtree waits: the
// walk asks itself until its calls are seen to wait, and the workers answer
// most of the rest.
TEST(LookAheadTest, WorkersStartWhereTheWalksOwnCallsBeginToWait) {
  test::TempTree tree;
  const test::fs::path src = tree / "src", bak = tree / "bak";
  const int near = write_mirrored_files(src, bak, "near", 4);
  const int far = write_mirrored_files(src, bak, "far", kDirectories);

  const DistantWalk seen = restore_across(src, bak, "/far/");

  EXPECT_EQ(seen.failures, 0);
  EXPECT_EQ(seen.workers_before_walk, 0);
  EXPECT_GE(seen.workers_after_walk, 1);
  EXPECT_GT(seen.asked_by_walk, near);
  EXPECT_LT(seen.asked_by_walk, near + far / 2);
}

}  // namespace
}  // namespace mirt
