// The look-ahead reads listings and answers before the walk gets there, so
// they can be older than the walk's decision. Here the trees change after
// the look-ahead has read all of them and before the walk runs: nothing may
// be removed on what it read earlier, and what is still gone is still
// removed.

#include "ahead/look_ahead_file_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "ahead/own_work_copier.h"
#include "platform/copier.h"
#include "report.h"
#include "support/temp_tree.h"
#include "walk/path_buffer.h"
#include "walk/prune_walk.h"
#include "walk/update_walk.h"
#include "walk/volume_folders.h"

namespace mirt {
namespace {

using test::write_file;
using test::fs::exists;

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

// What the copier of these tests is doing: each copy keeps it writing in
// the background for a millisecond, as the real copier's workers and syncs
// go on after the walk handed them a copy.
struct CopierState {
  std::atomic<std::chrono::steady_clock::time_point::rep> busy_until{0};
  std::atomic<int> copies{0};
  bool working() const { return std::chrono::steady_clock::now().time_since_epoch().count() < busy_until; }
};

// The real copier, with the background work CopierState tells of.
class BusyCopier : public Copier {
 public:
  BusyCopier(std::unique_ptr<Copier> real, CopierState& state) : real_(std::move(real)), state_(state) {}

  void first_backup_copy(const char* source_root, const char* destination_root) override {
    real_->first_backup_copy(source_root, destination_root);
  }
  void copy_directory(const char* source_dir, const char* destination_dir) override {
    real_->copy_directory(source_dir, destination_dir);
  }
  void copy_file(const char* source_file, const char* destination_dir) override {
    real_->copy_file(source_file, destination_dir);
    ++state_.copies;
    state_.busy_until = (std::chrono::steady_clock::now() + std::chrono::milliseconds(1)).time_since_epoch().count();
  }
  // Waits for the background work, as a flush does.
  void flush() override {
    while (state_.working()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    real_->flush();
  }
  bool working() const override { return state_.working(); }
  void copy_directory_metadata(const char* source_dir, const char* destination_dir) override {
    flush();
    real_->copy_directory_metadata(source_dir, destination_dir);
  }
  bool follows_links() const override { return real_->follows_links(); }
  std::size_t longest_path() const override { return real_->longest_path(); }

 private:
  std::unique_ptr<Copier> real_;
  CopierState& state_;
};

// Runs `walk` through the look-ahead's services, its copies through
// `copier` as the look-ahead sees them; the report's failures.
template <typename Walk>
int walk_through(LookAheadFileSystem& ahead, Copier& copier, Report& report, const test::fs::path& src,
                 const test::fs::path& bak, Walk walk) {
  std::string err;
  OwnWorkCopier watched(copier, ahead);
  VolumeFolders volume_folders(ahead);
  WalkServices services{ahead, watched, report, volume_folders, now_for_run()};
  PathBuffer destination, source;
  EXPECT_TRUE(destination.assign(bak.string()));
  EXPECT_TRUE(source.assign(src.string()));
  const std::unique_ptr<HeldDirectory> held = ahead.hold(src.c_str(), &err);
  EXPECT_TRUE(held) << err;
  if (held) walk(*held, source, destination, services);
  services.copier.flush();
  ahead.walks_done();
  return report.failures();
}

template <typename Walk>
int walk_through(LookAheadFileSystem& ahead, const test::fs::path& src, const test::fs::path& bak, Walk walk) {
  Report report;
  const std::unique_ptr<Copier> copier = make_copier(report, {src.string(), bak.string()});
  return walk_through(ahead, *copier, report, src, bak, walk);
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

  const int failures = walk_through(
      ahead, src, bak, [](HeldDirectory& held, PathBuffer& source, PathBuffer& destination, WalkServices& services) {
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

  const int failures = walk_through(
      ahead, src, bak, [](HeldDirectory& held, PathBuffer& source, PathBuffer& destination, WalkServices& services) {
        update_walk(held, source, destination, services);
      });

  EXPECT_EQ(failures, 0);
  EXPECT_TRUE(exists(bak / "d5" / "x" / "mine.txt"));
  EXPECT_TRUE(exists(bak / "d5" / "x" / "inner.txt"));
  for (int d = 0; d < kDirectories; ++d) EXPECT_TRUE(exists(bak / ("d" + std::to_string(d)) / "keep.txt")) << d;
}

// The real services, with every answer about an entry for which `waits`
// holds late, as across a share; the walk's own calls to them are counted.
class DistantFileSystem : public FileSystem {
 public:
  using Waits = std::function<bool(const char* path)>;
  DistantFileSystem(std::unique_ptr<FileSystem> near, Waits waits) : near_(std::move(near)), waits_(std::move(waits)) {}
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
  bool volume_root(const char* dir, bool* root, std::string* err) override {
    return near_->volume_root(dir, root, err);
  }
  VolumeNaming volume_naming() const override { return near_->volume_naming(); }
  bool make_directory(const char* path, std::string* err) override { return near_->make_directory(path, err); }
  bool remove_tree(const char* path, std::uint64_t* removed, std::string* err) override {
    return near_->remove_tree(path, removed, err);
  }
  bool delete_file(const char* path, std::string* err) override { return near_->delete_file(path, err); }
  bool names_one_entry(const char* path, const char* other_path) override {
    return near_->names_one_entry(path, other_path);
  }
  bool rename_entry(const char* path, const char* new_path, std::string* err) override {
    return near_->rename_entry(path, new_path, err);
  }
  bool make_durable(std::string* err) override { return near_->make_durable(err); }

 private:
  void answer(const char* path) {
    ++answers_;
    if (waits_(path)) std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  std::unique_ptr<FileSystem> near_;
  const Waits waits_;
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
  int copies;
};

// A restore through the look-ahead with every answer for which `waits`
// holds late, copying as `copier` tells.
DistantWalk restore_across(const test::fs::path& src, const test::fs::path& bak, const DistantFileSystem::Waits& waits,
                           CopierState& copier_state) {
  const RunRoots roots{src.string(), bak.string()};
  DistantFileSystem own(make_file_system(roots), waits);
  PrefetchLimits limits;
  limits.max_workers = 4;
  LookAheadFileSystem ahead(
      own, [&] { return std::make_unique<DistantFileSystem>(make_file_system(roots), waits); }, limits,
      LookAheadFileSystem::Start::when_calls_wait);
  ahead.expect_update(src.c_str(), bak.c_str());
  DistantWalk seen{own.answers(), 0, ahead.workers(), 0, 0, 0};
  Report report;
  BusyCopier copier(make_copier(report, roots), copier_state);
  seen.failures = walk_through(ahead, copier, report, src, bak,
                               [](HeldDirectory& held, PathBuffer& source, PathBuffer& destination,
                                  WalkServices& services) { update_walk(held, source, destination, services); });
  seen.asked_by_walk = own.answers() - seen.asked_before_walk;
  seen.workers_after_walk = ahead.workers();
  seen.copies = copier_state.copies;
  return seen;
}

// Every answer about a path that holds `far` waits.
DistantWalk restore_across(const test::fs::path& src, const test::fs::path& bak, const std::string& far) {
  CopierState copier;
  return restore_across(
      src, bak, [far](const char* path) { return std::string_view(path).find(far) != std::string_view::npos; }, copier);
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

// The backup's copy of one file in each directory is older than its source.
void age_one_file_each(const test::fs::path& bak, int directories) {
  for (int d = 0; d < directories; ++d) {
    const test::fs::path file = bak / ("d" + std::to_string(d)) / "f3";
    write_file(file, "old");
    test::fs::last_write_time(file, test::fs::last_write_time(file) - std::chrono::hours(24));
  }
}

struct CopyingCase {
  const char* name;
  bool (*waits)(const CopierState& copier);
  bool workers_start;
  friend void PrintTo(const CopyingCase& c, std::ostream* os) { *os << c.name; }
};

class CopyingTest : public testing::TestWithParam<CopyingCase> {};

// The copier's work holds up the walk's calls (on a disk, the copies'
// writes and syncs do), which is the engine's own work and no reason for
// workers; a device that is slow between the copies too is one.
TEST_P(CopyingTest, WorkersStartForTheDevicesWaitsAloneNotForTheEnginesOwnCopies) {
  test::TempTree tree;
  const test::fs::path src = tree / "src", bak = tree / "bak";
  constexpr int kMany = 80;
  write_mirrored_files(src, bak, "", kMany);
  age_one_file_each(bak, kMany);
  CopierState copier;

  const DistantWalk seen = restore_across(
      src, bak, [&](const char*) { return GetParam().waits(copier); }, copier);

  EXPECT_EQ(seen.failures, 0);
  EXPECT_EQ(seen.copies, kMany);
  EXPECT_EQ(seen.workers_after_walk > 0, GetParam().workers_start) << seen.workers_after_walk << " workers";
  EXPECT_EQ(test::read_file(bak / "d7" / "f3"), "k");
}

INSTANTIATE_TEST_SUITE_P(Answers, CopyingTest,
                         testing::Values(CopyingCase{"held_up_only_while_the_copier_works",
                                                     [](const CopierState& copier) { return copier.working(); }, false},
                                         CopyingCase{"slow_from_the_first_copy_on",
                                                     [](const CopierState& copier) { return copier.copies > 0; },
                                                     true}),
                         [](const auto& param) { return std::string(param.param.name); });

// The first answers wait, the rest come from memory, as a tree that was
// partly cached: the workers start, and stop once their fetches no longer
// wait, and the walk asks for itself again.
TEST(LookAheadTest, WorkersStopOnceTheirAnswersComeFromMemory) {
  test::TempTree tree;
  const test::fs::path src = tree / "src", bak = tree / "bak";
  constexpr int kMany = 300;
  const int asked = write_mirrored_files(src, bak, "", kMany);
  std::atomic<int> answered{0};
  CopierState copier;

  const DistantWalk seen = restore_across(
      src, bak, [&](const char*) { return answered++ < 200; }, copier);

  EXPECT_EQ(seen.failures, 0);
  EXPECT_GE(seen.workers_before_walk, 1);
  EXPECT_GT(seen.asked_by_walk, asked / 5) << "of " << asked;
}

}  // namespace
}  // namespace mirt
