// A power cut at any moment of a run or after it, staged on real media: the
// backup's file system lives in an image on a loop device, and the image lies
// on a host file system that clones files atomically, so a clone holds
// exactly what the device had been given and nothing of what was still in
// memory. Each clone is mounted as after a reboot (its journal replayed) and
// judged as a user would: a backup file with its source's size and time has
// its source's content; after exit 0 the whole backup is there; and the next
// run from the clone repairs everything else.

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/loop_mount.h"
#include "support/mirror_fixture.h"

namespace mirt::test {
namespace {

struct Medium {
  const char* name;
  const char* mkfs_options;
  const char* clone_mount_options;  // a clone has its original's identity
  // When data a run left in memory would have had its size and name
  // committed without it: after the journal's commit (ext4) or the log's
  // periodic flush (XFS).
  int late_cut_seconds;
  friend void PrintTo(const Medium& m, std::ostream* os) { *os << m.name; }
};

constexpr long long kMiB = 1 << 20;
constexpr long long kExtent = 256 << 10;  // each stretch of a sparse file's data
constexpr int kDirectories = 12;
constexpr int kFilesPerDirectory = 20;
constexpr int kSparseFiles = 3;
constexpr int kFiles = kDirectories * kFilesPerDirectory + kSparseFiles;

// Bytes with no zero among them: a page that reached the disk as zeros never
// passes for the source's.
std::string content(unsigned seed, std::size_t size) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>((random() & 0xfe) | 1);
  return bytes;
}

void write_sparse(const fs::path& path, unsigned seed, long long size, const std::vector<long long>& data_at) {
  fs::create_directories(path.parent_path());
  std::fstream file(path, std::ios::binary | std::ios::out | std::ios::trunc);
  for (long long at : data_at) {
    file.seekp(at);
    file << content(seed + static_cast<unsigned>(at / kExtent), kExtent);
  }
  file.close();
  fs::resize_file(path, static_cast<std::uintmax_t>(size));
}

bool same_size_and_time(const fs::path& a, const fs::path& b) {
  struct stat sa, sb;
  if (lstat(a.c_str(), &sa) != 0 || lstat(b.c_str(), &sb) != 0) return false;
  return S_ISREG(sb.st_mode) && sa.st_size == sb.st_size && sa.st_mtim.tv_sec == sb.st_mtim.tv_sec &&
         sa.st_mtim.tv_nsec == sb.st_mtim.tv_nsec;
}

// The entries two snapshots disagree on, by name: the snapshots themselves
// are too large to print.
std::vector<std::string> differences(const std::map<std::string, std::string>& want,
                                     const std::map<std::string, std::string>& have) {
  std::vector<std::string> names;
  for (const auto& [name, account] : want) {
    const auto found = have.find(name);
    if (found == have.end() || found->second != account) names.push_back(name);
  }
  for (const auto& [name, account] : have)
    if (want.count(name) == 0) names.push_back(name + " (not in the source)");
  return names;
}

// A cut may come before the backup directory reached the disk.
std::map<std::string, std::string> account(const fs::path& backup) {
  return fs::exists(backup) ? snapshot(backup) : std::map<std::string, std::string>{};
}

class PowerCutTest : public testing::TestWithParam<Medium> {
 protected:
  void SetUp() override {
    std::string why;
    if (!make_file_system(tree / "host.img", 3 * 1024 * kMiB, "xfs", "-q -m reflink=1", &why))
      GTEST_SKIP() << "no XFS host that clones files: " << why;
    host_ = std::make_unique<LoopMount>(tree / "host.img", host, "xfs");
    if (!host_->ok()) GTEST_SKIP() << "cannot attach and mount a loop device: " << host_->why();
    write_file(host / "probe", "p");
    const ProcessResult probe = run_process({"cp", "--reflink=always", arg(host / "probe"), arg(host / "probe2")});
    if (probe.status != 0) GTEST_SKIP() << "the host cannot clone files: " << probe.err;
    if (!make_file_system(guest_image, 512 * kMiB, GetParam().name, GetParam().mkfs_options, &why))
      GTEST_SKIP() << "cannot make the destination's file system: " << why;
    guest_ = std::make_unique<LoopMount>(guest_image, tree / "dst", GetParam().name);
    if (!guest_->ok()) GTEST_SKIP() << "cannot mount the destination: " << guest_->why();
  }

  void make_source() {
    for (int d = 0; d < kDirectories; ++d)
      for (int f = 0; f < kFilesPerDirectory; ++f) {
        const unsigned seed = static_cast<unsigned>(d * 100 + f);
        write_file(ordinary(d, f), content(seed, 1024 + seed * 97 % (48 * 1024)));
      }
    // Data in the middle, at the start and at the end, and holes between.
    write_sparse(src / "sparse" / "middle", 1, 8 * kMiB, {4 * kMiB});
    write_sparse(src / "sparse" / "ends", 2, 8 * kMiB, {0, 8 * kMiB - kExtent});
    write_sparse(src / "sparse" / "spread", 3, 8 * kMiB, {0, 3 * kMiB, 6 * kMiB});
  }

  // Half the files get other content and size, one sparse file other data.
  void change_source() {
    for (int d = 0; d < kDirectories; ++d)
      for (int f = 0; f < kFilesPerDirectory; f += 2) {
        const unsigned seed = static_cast<unsigned>(5000 + d * 100 + f);
        write_file(ordinary(d, f), content(seed, 2048 + seed * 89 % (40 * 1024)));
      }
    write_sparse(src / "sparse" / "middle", 9, 7 * kMiB, {kMiB, 5 * kMiB});
  }

  fs::path ordinary(int d, int f) const {
    return src / ("dir" + std::to_string(d)) / ("sub" + std::to_string(d % 3)) / ("file" + std::to_string(f));
  }

  // Runs the engine, cloning the destination right after each of the
  // renames counted in `cuts`, into images named `label`-N. With
  // `committed`, the journal (or log) is committed first, the run held
  // meanwhile: the renames made so far reach the disk, and so does nothing
  // the run left in memory, as the fsync of a file outside the backup
  // writes no other file's data.
  ProcessResult run_with_cuts(const std::vector<std::string>& words, const std::string& label,
                              const std::vector<int>& cuts, bool committed = false) {
    std::string listed;
    for (int cut : cuts) listed += (listed.empty() ? "" : ",") + std::to_string(cut);
    const std::string marker = arg(tree / "dst" / "marker");
    const std::string commit = committed ? "printf x >> '" + marker + "' && sync '" + marker + "' && " : "";
    const std::string command = commit + "cp --reflink=always '" + arg(guest_image) + "' '" + arg(host) + "/" + label +
                                "-'$MIRT_TRIGGER_COUNT.img";
    std::vector<std::string> argv{"env",
                                  std::string("LD_PRELOAD=") + MIRT_FAULT_LIBRARY,
                                  "MIRT_TRIGGER=rename " + listed + " " + arg(bak),
                                  "MIRT_TRIGGER_COMMAND=" + command,
                                  engine_program(),
                                  arg(src),
                                  arg(bak)};
    argv.insert(argv.end(), words.begin(), words.end());
    return run_process(argv);
  }

  fs::path cut(const std::string& name) {
    const fs::path image = host / (name + ".img");
    const ProcessResult cloned = run_process({"cp", "--reflink=always", arg(guest_image), arg(image)});
    EXPECT_EQ(cloned.status, 0) << cloned.err;
    return image;
  }

  std::vector<fs::path> cuts_named(const std::string& label) const {
    std::vector<fs::path> images;
    for (const auto& entry : fs::directory_iterator(host))
      if (entry.path().filename().string().rfind(label + "-", 0) == 0) images.push_back(entry.path());
    std::sort(images.begin(), images.end());
    return images;
  }

  // Mounts the clone as the disk after a reboot and judges what it holds
  // against the source as it is now.
  void judge(const fs::path& image, bool whole_backup) {
    SCOPED_TRACE(image.filename().string());
    {
      const fs::path at = tree / "cut";
      LoopMount after_reboot(image, at, GetParam().name, GetParam().clone_mount_options);
      ASSERT_TRUE(after_reboot.ok()) << "the cut left a file system that does not mount: " << after_reboot.why();
      const fs::path backup = at / "bak";
      std::vector<std::string> stale;
      for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file()) continue;
        const fs::path copy = backup / fs::relative(entry.path(), src);
        if (same_size_and_time(entry.path(), copy) && read_file(entry.path()) != read_file(copy))
          stale.push_back(fs::relative(copy, at).string());
      }
      EXPECT_TRUE(stale.empty()) << stale.size() << " files have their source's size and time and other content, "
                                 << "first " << stale.front();
      const auto source = snapshot(src);
      if (whole_backup) {
        const std::vector<std::string> missing = differences(source, account(backup));
        EXPECT_TRUE(missing.empty()) << "exit 0 came before the backup was on disk: " << missing.size()
                                     << " entries differ, first " << missing.front();
      }
      const ProcessResult repair = mirt({arg(src), arg(backup), "restore"});
      EXPECT_EQ(repair.status, 0) << repair.err;
      const std::vector<std::string> unrepaired = differences(source, account(backup));
      EXPECT_TRUE(unrepaired.empty()) << "the next run left " << unrepaired.size() << " entries unrepaired, first "
                                      << unrepaired.front();
    }
    fs::remove(image);
  }

  // The source's files that stand in the clone's backup under their own
  // names (counted in `named`) with other content than the source's.
  std::vector<std::string> named_but_not_whole(const fs::path& image, std::size_t* named) {
    std::vector<std::string> partial;
    const fs::path at = tree / "cut";
    LoopMount after_reboot(image, at, GetParam().name, GetParam().clone_mount_options);
    EXPECT_TRUE(after_reboot.ok()) << "the cut left a file system that does not mount: " << after_reboot.why();
    if (!after_reboot.ok()) return partial;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
      if (!entry.is_regular_file()) continue;
      const fs::path copy = at / "bak" / fs::relative(entry.path(), src);
      if (!fs::exists(copy)) continue;
      ++*named;
      if (read_file(copy) != read_file(entry.path())) partial.push_back(fs::relative(copy, at));
    }
    return partial;
  }

  TempTree tree;  // first: it goes last, once nothing is mounted inside
  const fs::path src = tree / "src";
  const fs::path host = tree / "host";
  const fs::path guest_image = host / "guest.img";
  const fs::path bak = tree / "dst" / "bak";
  std::unique_ptr<LoopMount> host_;
  std::unique_ptr<LoopMount> guest_;  // last: unmounted before its host
};

TEST_P(PowerCutTest, NeverLeavesACopyThatLooksCurrentAndExitZeroMeansOnDisk) {
  make_source();
  const ProcessResult first = run_with_cuts({}, "first", {1, kFiles / 2, kFiles});
  ASSERT_EQ(first.status, 0) << first.err;
  const fs::path first_exit = cut("exit-first");
  const std::vector<fs::path> during_first = cuts_named("first");
  EXPECT_EQ(during_first.size(), 3u) << "the first backup made fewer renames than it copied files";
  for (const fs::path& image : during_first) judge(image, false);
  judge(first_exit, true);

  change_source();
  const ProcessResult restore = run_with_cuts({"restore"}, "restore", {1, kDirectories * kFilesPerDirectory / 4});
  const auto restore_ended = std::chrono::steady_clock::now();
  ASSERT_EQ(restore.status, 0) << restore.err;
  const fs::path restore_exit = cut("exit-restore");
  const std::vector<fs::path> during_restore = cuts_named("restore");
  EXPECT_EQ(during_restore.size(), 2u);
  for (const fs::path& image : during_restore) judge(image, false);
  judge(restore_exit, true);

  std::this_thread::sleep_until(restore_ended + std::chrono::seconds(GetParam().late_cut_seconds));
  judge(cut("late"), true);
}

// A copy is put under its name only once its data is on the disk: synced
// with its batch, or alone when it is one of a few. With the renames made so
// far committed at a cut, every file under its name holds its data. The
// files are new to the backup: a rename over an older copy would have its
// data written out by the file system itself.
TEST_P(PowerCutTest, AFileUnderItsNameHoldsItsDataWhenTheRenamesReachTheDisk) {
  make_source();
  write_file(tree / "dst" / "marker", "");
  const ProcessResult first = run_with_cuts({}, "batch", {2, kFiles / 2, kFiles}, true);
  ASSERT_EQ(first.status, 0) << first.err;
  // Two files new to a backup that is otherwise whole: copies too few to be
  // synced as a batch.
  write_file(src / "dir0" / "sub0" / "new0", content(7001, 30000));
  write_file(src / "dir1" / "sub1" / "new1", content(7002, 20000));
  const ProcessResult restore = run_with_cuts({"restore"}, "alone", {0}, true);
  ASSERT_EQ(restore.status, 0) << restore.err;
  std::vector<fs::path> cuts = cuts_named("batch");
  EXPECT_EQ(cuts.size(), 3u);
  const std::vector<fs::path> alone = cuts_named("alone");
  EXPECT_GE(alone.size(), 2u) << "the two new files were not put in place by renames";
  cuts.insert(cuts.end(), alone.begin(), alone.end());
  for (const fs::path& image : cuts) {
    std::size_t named = 0;
    const std::vector<std::string> partial = named_but_not_whole(image, &named);
    EXPECT_TRUE(partial.empty()) << image.filename() << ": " << partial.size()
                                 << " files under their names lack their data, first " << partial.front();
    EXPECT_GT(named, 0u) << image.filename() << ": no rename reached the disk";
    // The last rename of the restore put the second new file in place.
    if (!alone.empty() && image == alone.back()) {
      EXPECT_EQ(named, std::size_t{kFiles} + 2) << image.filename();
    }
    fs::remove(image);
  }
}

// With the versions folder kept, a replaced file leaves its place by one
// rename and its copy takes the place by another: a cut between them, or at
// any other moment, finds each file whole in its place, old or new, or whole
// in the versions folder, never lost.
TEST_P(PowerCutTest, AReplacedFileIsAtEveryCutWholeInItsPlaceOrInTheVersionsFolder) {
  const KeptDays keeping("30");
  make_source();
  ASSERT_EQ(mirt({arg(src), arg(bak)}).status, 0);
  std::map<fs::path, std::string> old_contents;
  for (const auto& entry : fs::recursive_directory_iterator(src))
    if (entry.is_regular_file()) old_contents[fs::relative(entry.path(), src)] = read_file(entry.path());
  change_source();
  // Odd counts fall between a file's two renames, even ones after both.
  const ProcessResult restore = run_with_cuts({"restore"}, "kept", {1, 2, 7, 40, 41});
  ASSERT_EQ(restore.status, 0) << restore.err;
  const std::vector<fs::path> cuts = cuts_named("kept");
  EXPECT_EQ(cuts.size(), 5u);
  for (const fs::path& image : cuts) {
    SCOPED_TRACE(image.filename().string());
    const fs::path at = tree / "cut";
    LoopMount after_reboot(image, at, GetParam().name, GetParam().clone_mount_options);
    ASSERT_TRUE(after_reboot.ok()) << after_reboot.why();
    const fs::path backup = at / "bak";
    std::vector<fs::path> kept_runs;
    if (fs::exists(backup / ".mirt-versions"))
      for (const auto& run : fs::directory_iterator(backup / ".mirt-versions")) kept_runs.push_back(run.path());
    for (const auto& [relative, old_content] : old_contents) {
      const std::string new_content = read_file(src / relative);
      const fs::path in_place = backup / relative;
      if (fs::exists(in_place)) {
        const std::string held = read_file(in_place);
        EXPECT_TRUE(held == old_content || held == new_content) << relative << " is neither whole version";
      }
      bool kept_whole = false;
      for (const fs::path& run : kept_runs)
        if (fs::exists(run / relative)) {
          EXPECT_EQ(read_file(run / relative), old_content) << relative << " kept, but not whole";
          kept_whole = true;
        }
      EXPECT_TRUE(fs::exists(in_place) || kept_whole) << relative << " is neither in its place nor kept";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Media, PowerCutTest,
                         testing::Values(Medium{"ext4", "-q -F", "", 7}, Medium{"xfs", "-q -f", "nouuid", 35}),
                         case_name<Medium>);

}  // namespace
}  // namespace mirt::test
