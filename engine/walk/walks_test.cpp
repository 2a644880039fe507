// The update and prune walks over a table of tiny trees, run against the
// in-memory fake and against the real services in a temporary directory:
// each case must make the same copies and removals and leave the same
// backup on both, and the source untouched. A fault the real services
// cannot stage cheaply (a source lookup that fails) runs on the fake only.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/copier.h"
#include "platform/file_system.h"
#include "report.h"
#include "support/temp_tree.h"
#include "testing/fake_file_system.h"
#include "walk/prune_walk.h"
#include "walk/update_walk.h"
#include "walk/volume_folders.h"

namespace mirt {
namespace {

using Tree = std::map<std::string, std::string>;

// 2020-05-20 18:40:00 UTC, a whole minute, so an even second of local time
// in every zone: one second later lies in the same two-second step.
constexpr std::int64_t kThen = 1590000000;

// One entry: "<dir>", "-> target" for a link, or a file's content.
struct Item {
  // Relative to its tree's root; the test joins it to the source or backup directory.
  std::string path;
  std::string what;
  // Modification time in whole seconds, used for files only: the fake takes it in nanoseconds, the
  // real world sets it in made().
  std::int64_t seconds = kThen;
};

bool is_directory(const Item& item) { return item.what == "<dir>"; }
// rfind from position 0 matches only a leading "-> ", so it is a prefix test.
bool is_link(const Item& item) { return item.what.rfind("-> ", 0) == 0; }

// Builds the expected tree in the same form World::tree reads back: a file gets its content and "
// @" with its seconds, so {"a", "v2", kThen + 60} becomes "v2 @1590000060", while directories and
// links keep their text as it is.
Tree tree_of(const std::vector<Item>& items) {
  Tree tree;
  for (const Item& item : items)
    tree[item.path] = is_directory(item) || is_link(item) ? item.what : item.what + " @" + std::to_string(item.seconds);
  return tree;
}

// A fault staged on the fake: the call that fails, its path from the world's root such as
// "/src/b", and the error text it reports.
struct Cue {
  std::string call, path, reason;
};

struct WalkCase {
  const char* name;
  std::vector<Item> source, backup;
  std::vector<std::string> changes;  // each "call(path)", paths from the tree's root
  std::vector<Item> result;          // the backup afterwards
  // How many failures the report must count once both walks are done.
  int failures = 0;
  std::vector<Cue> cues = {};  // fake only
  bool source_moved = false;   // away from its path, once held
  // Renamed in the source, from its root, after the update walk and before
  // the prune: the source then holds what `result` holds.
  std::vector<std::pair<std::string, std::string>> renamed_between_walks = {};
};

// The calls that count as changes; any other call the fake records, such as a lookup or a listing,
// is left out of the comparison.
const std::set<std::string> kChanges = {"copy_file",   "copy_directory", "first_backup_copy", "make_directory",
                                        "remove_tree", "delete_file",    "rename_entry"};

// The services a case runs on, with the changes asked of them.
class World {
 public:
  // Each world makes both trees under root() + "/src" and "/dst", gives the walks their services
  // and reads back what they did.
  virtual ~World() = default;
  virtual std::string root() const = 0;
  // The path is absolute and the item's own path is not looked at, which lets the test make the
  // two roots with an empty one.
  virtual void make(const std::string& path, const Item& item) = 0;
  // Once both trees are made.
  virtual void made() {}
  // Stages a cue's fault; only a world whose stages_faults() is true acts on it.
  virtual void fail(const Cue& cue) = 0;
  // As another program would, unseen by the services.
  virtual void move(const std::string& from, const std::string& to) = 0;
  virtual FileSystem& fs() = 0;
  virtual Copier& copier() = 0;
  // Each change as "call(path)" with the absolute path, in the order the calls came.
  virtual std::vector<std::string> changes() const = 0;
  // Maps each path relative to dir to a value in the form tree_of writes.
  virtual Tree tree(const std::string& dir) const = 0;
  virtual bool stages_faults() const = 0;
  // The moment the run starts, by the clock the services give change times on.
  virtual std::int64_t run_started() const = 0;
  // Both worlds hand this report to their copier, and the test reads its failure count at the end.
  Report report;
};

class FakeWorld : public World {
 public:
  std::string root() const override { return "/w"; }
  void make(const std::string& path, const Item& item) override {
    if (is_directory(item)) return fs_.add_directory(path);
    if (is_link(item)) return fs_.add_link(path, item.what.substr(3));
    // Seconds times 10^9 stays within int64: kThen gives about 1.59e18, below the limit of about
    // 9.22e18.
    fs_.add_file(path, item.what, item.seconds * 1000000000);
  }
  // The cue's path is joined to the root, so "/src/b" becomes "/w/src/b".
  void fail(const Cue& cue) override { fs_.fail(cue.call, root() + cue.path, cue.reason); }
  FileSystem& fs() override { return fs_; }
  Copier& copier() override { return copier_; }
  std::vector<std::string> changes() const override {
    std::vector<std::string> changes;
    for (const std::string& call : fs_.calls())
      if (kChanges.count(call.substr(0, call.find('(')))) changes.push_back(call);
    return changes;
  }
  Tree tree(const std::string& dir) const override { return fs_.tree(dir); }
  void move(const std::string& from, const std::string& to) override { fs_.move(from, to); }
  bool stages_faults() const override { return true; }
  // The fake's own clock, the same one its change times come from, so a directory changed during
  // the run reads as later.
  std::int64_t run_started() const override { return fs_.clock(); }

 private:
  // fs_ must be declared before copier_, which is built from it and from the base's report.
  testing::FakeFileSystem fs_{RunRoots{root() + "/src", root() + "/dst"}};
  testing::FakeCopier copier_{fs_, report};
};

// The real services, with the changes they are asked for written down on the way.
class RecordingFileSystem : public FileSystem {
 public:
  // Forwards every call to the real services and writes down only the four that change the backup,
  // in the fake's "call(path)" form.
  RecordingFileSystem(FileSystem& real, std::vector<std::string>& log) : real_(real), log_(log) {}
  std::unique_ptr<HeldDirectory> hold(const char* dir, std::string* err) override { return real_.hold(dir, err); }
  std::unique_ptr<Listing> open_listing(const char* dir, std::string* err) override {
    return real_.open_listing(dir, err);
  }
  EntryKind lookup(const char* path, std::string* err) override { return real_.lookup(path, err); }
  bool same_file(const char* source, const char* destination) override { return real_.same_file(source, destination); }
  bool newer_in_source(const char* source, const char* destination) override {
    return real_.newer_in_source(source, destination);
  }
  bool volume_root(const char* dir, bool* root, std::string* err) override { return real_.volume_root(dir, root, err); }
  VolumeNaming volume_naming() const override { return real_.volume_naming(); }
  bool make_directory(const char* path, std::string* err) override {
    // logged always returns true, so the real call always runs after it and a change is written
    // down even when that call fails.
    return logged("make_directory", path) && real_.make_directory(path, err);
  }
  bool remove_tree(const char* path, std::uint64_t* removed, std::string* err) override {
    return logged("remove_tree", path) && real_.remove_tree(path, removed, err);
  }
  bool names_one_entry(const char* path, const char* other_path) override {
    return real_.names_one_entry(path, other_path);
  }
  bool rename_entry(const char* path, const char* new_path, std::string* err) override {
    return logged("rename_entry", path) && real_.rename_entry(path, new_path, err);
  }
  bool delete_file(const char* path, std::string* err) override {
    return logged("delete_file", path) && real_.delete_file(path, err);
  }
  bool make_durable(std::string* err) override { return real_.make_durable(err); }

 private:
  bool logged(const char* call, const char* path) {
    log_.push_back(std::string(call) + "(" + path + ")");
    return true;
  }
  FileSystem& real_;
  std::vector<std::string>& log_;
};

class RecordingCopier : public Copier {
 public:
  RecordingCopier(Copier& real, std::vector<std::string>& log) : real_(real), log_(log) {}
  // Only the source path is written down; copy_directory_metadata below goes unrecorded, as it is
  // no change in kChanges.
  void first_backup_copy(const char* source, const char* destination) override {
    log_.push_back("first_backup_copy(" + std::string(source) + ")");
    real_.first_backup_copy(source, destination);
  }
  void copy_directory(const char* source, const char* destination) override {
    log_.push_back("copy_directory(" + std::string(source) + ")");
    real_.copy_directory(source, destination);
  }
  void copy_file(const char* source, const char* destination) override {
    log_.push_back("copy_file(" + std::string(source) + ")");
    real_.copy_file(source, destination);
  }
  void copy_directory_metadata(const char* source, const char* destination) override {
    real_.copy_directory_metadata(source, destination);
  }
  void flush() override { real_.flush(); }
  bool working() const override { return real_.working(); }
  bool follows_links() const override { return real_.follows_links(); }
  std::size_t longest_path() const override { return real_.longest_path(); }

 private:
  Copier& real_;
  std::vector<std::string>& log_;
};

class RealWorld : public World {
 public:
  std::string root() const override { return temp_.root().string(); }
  void make(const std::string& path, const Item& item) override {
    // create_directories returns a bool, cast away so the call can be returned from this void
    // function.
    if (is_directory(item)) return (void)std::filesystem::create_directories(path);
    // The target is made exactly as written, so "../src/keep" resolves from the link's own
    // directory.
    if (is_link(item)) return std::filesystem::create_symlink(item.what.substr(3), path);
    test::write_file(path, item.what);
    // Only files get a time; directories and links keep the moment they were made.
    timed_.push_back({path, item.seconds});
  }
  // Times last: the entries made after a file change no file's time.
  void made() override {
    for (const auto& [path, seconds] : timed_) {
      // Access and modification time both set to the item's whole seconds.
      const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
      // A failed ASSERT only leaves made(); the test's ASSERT_NO_FATAL_FAILURE is what stops the
      // case.
      ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    }
  }
  void fail(const Cue&) override {}
  FileSystem& fs() override { return recording_fs_; }
  Copier& copier() override { return recording_copier_; }
  std::vector<std::string> changes() const override { return log_; }
  Tree tree(const std::string& dir) const override {
    namespace fs = std::filesystem;
    Tree tree;
    // The iterator does not follow directory links by default, so a backup link into the source is
    // read as a link and its target is not walked.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
      const std::string path = entry.path().lexically_relative(dir).string();
      if (entry.is_symlink()) {
        tree[path] = "-> " + fs::read_symlink(entry.path()).string();
      } else if (entry.is_directory()) {
        tree[path] = "<dir>";
      } else {
        struct stat st;
        // lstat gives the file's own seconds; the sub-second part is dropped, as tree_of has none.
        lstat(entry.path().c_str(), &st);
        tree[path] = test::read_file(entry.path()) + " @" + std::to_string(st.st_mtim.tv_sec);
      }
    }
    return tree;
  }
  // std::filesystem renames outside the recording services, so the move is never written down as a
  // change.
  void move(const std::string& from, const std::string& to) override { std::filesystem::rename(from, to); }
  // Nanoseconds since 1970 from the system clock, the clock the real change times are on.
  std::int64_t run_started() const override { return now_for_run(); }
  bool stages_faults() const override { return false; }

 private:
  test::TempTree temp_;
  std::vector<std::pair<std::string, std::int64_t>> timed_;
  std::vector<std::string> log_;
  // Members start in declaration order: roots_ needs temp_ through root(), fs_ and copier_ need
  // roots_ and the report, and the recording wrappers need both and log_.
  const RunRoots roots_{root() + "/src", root() + "/dst"};
  std::unique_ptr<FileSystem> fs_ = make_file_system(roots_);
  std::unique_ptr<Copier> copier_ = make_copier(report, roots_);
  RecordingFileSystem recording_fs_{*fs_, log_};
  RecordingCopier recording_copier_{*copier_, log_};
};

// A named maker of a fresh world, so each test gets trees, log and report of its own.
struct Services {
  const char* name;
  std::unique_ptr<World> (*make)();
};

const Services kFake{"fake", [] { return std::unique_ptr<World>(new FakeWorld); }};
const Services kReal{"real", [] { return std::unique_ptr<World>(new RealWorld); }};

// Fields in order: name, source, backup, changes, result, failures, cues, source_moved,
// renamed_between_walks. A file one second newer (kThen + 1) is not copied, while at seconds 11
// against 10 it is, as the case names say.
const std::vector<WalkCase> kCases = {
    {"NewFile", {{"a", "new"}}, {}, {"copy_file(/src/a)"}, {{"a", "new"}}},
    {"ChangedFile", {{"a", "v2", kThen + 60}}, {{"a", "v1"}}, {"copy_file(/src/a)"}, {{"a", "v2", kThen + 60}}},
    {"UnchangedInTheSameTwoSecondStep", {{"a", "same", kThen + 1}}, {{"a", "same"}}, {}, {{"a", "same"}}},
    {"TimesBefore1980CompareExactly",
     {{"a", "old", 11}},
     {{"a", "old", 10}},
     {"copy_file(/src/a)"},
     {{"a", "old", 11}}},
    {"FileGoneFromSource",
     {{"keep", "k"}},
     {{"keep", "k"}, {"gone", "g"}},
     {"delete_file(/dst/gone)"},
     {{"keep", "k"}}},
    {"DirectoryGone", {}, {{"d", "<dir>"}, {"d/f", "f"}}, {"remove_tree(/dst/d)"}, {}},
    {"DirectoryNew",
     {{"d", "<dir>"}, {"d/e", "<dir>"}, {"d/f", "f"}},
     {},
     {"copy_directory(/src/d)"},
     {{"d", "<dir>"}, {"d/e", "<dir>"}, {"d/f", "f"}}},
    {"FileWhereSourceHasDirectory",
     {{"n", "<dir>"}, {"n/f", "f"}},
     {{"n", "file"}},
     {"delete_file(/dst/n)", "copy_directory(/src/n)"},
     {{"n", "<dir>"}, {"n/f", "f"}}},
    {"DirectoryWhereSourceHasFile",
     {{"n", "file"}},
     {{"n", "<dir>"}, {"n/old", "o"}},
     {"remove_tree(/dst/n)", "copy_file(/src/n)"},
     {{"n", "file"}}},
    // Each backup link leads into the source: following one would change it.
    {"LinksInTheBackupAreReplacedNeverFollowed",
     {{"keep", "<dir>"}, {"keep/k", "k"}, {"l1", "file"}, {"l2", "<dir>"}, {"l2/f", "f"}, {"l4", "-> keep"}},
     {{"keep", "<dir>"}, {"keep/k", "k"}, {"l1", "-> ../src/keep"}, {"l2", "-> ../src/keep"}, {"l3", "-> ../src/keep"}},
     {"copy_file(/src/l1)", "delete_file(/dst/l2)", "copy_directory(/src/l2)", "delete_file(/dst/l3)",
      "copy_file(/src/l4)"},
     {{"keep", "<dir>"}, {"keep/k", "k"}, {"l1", "file"}, {"l2", "<dir>"}, {"l2/f", "f"}, {"l4", "-> keep"}}},
    {"SourceLookupThatFailsKeepsTheEntry",
     {{"a", "x"}},
     {{"a", "x"}, {"b", "y"}},
     {},
     {{"a", "x"}, {"b", "y"}},
     1,
     {{"lookup", "/src/b", "Input/output error"}}},
    // Held by descriptor, the moved source still lists its entries: none is
    // copied from it, and nothing it lacks is removed.
    {"SourceMovedAwayChangesNothing",
     {{"keep", "k"}, {"new", "n"}},
     {{"keep", "k"}, {"gone", "g"}},
     {},
     {{"keep", "k"}, {"gone", "g"}},
     2,
     {},
     true},
    // Renamed after the update walk listed it: brought across under its new
    // name before the old one is removed, never lost under both.
    {"FolderRenamedBetweenTheWalks",
     {{"Photos", "<dir>"}, {"Photos/p1", "p1"}, {"keep", "k"}},
     {{"Photos", "<dir>"}, {"Photos/p1", "p1"}, {"keep", "k"}},
     {"copy_directory(/src/B)", "remove_tree(/dst/Photos)"},
     {{"B", "<dir>"}, {"B/p1", "p1"}, {"keep", "k"}},
     0,
     {},
     false,
     {{"Photos", "B"}}},
    {"FileRenamedInASubfolderBetweenTheWalks",
     {{"d", "<dir>"}, {"d/thesis.odt", "v1"}},
     {{"d", "<dir>"}, {"d/thesis.odt", "v1"}},
     {"copy_file(/src/d/thesis.odt~)", "delete_file(/dst/d/thesis.odt)"},
     {{"d", "<dir>"}, {"d/thesis.odt~", "v1"}},
     0,
     {},
     false,
     {{"d/thesis.odt", "d/thesis.odt~"}}},
};

// Found by gtest through argument-dependent lookup, so failure messages name the services and the
// case.
void PrintTo(const Services& services, std::ostream* out) { *out << services.name; }
void PrintTo(const WalkCase& walk_case, std::ostream* out) { *out << walk_case.name; }

class WalksTest : public ::testing::TestWithParam<std::tuple<Services, WalkCase>> {};

TEST_P(WalksTest, MakeTheCasesChangesAndNoOther) {
  const auto& [services, walk_case] = GetParam();
  const std::unique_ptr<World> world = services.make();
  // A case with cues needs its fault; on the real services it would run without it and fail for
  // the wrong reason.
  if (!walk_case.cues.empty() && !world->stages_faults()) GTEST_SKIP() << "its fault is staged on the fake only";
  const std::string source = world->root() + "/src", backup = world->root() + "/dst";
  world->make(source, {"", "<dir>"});
  world->make(backup, {"", "<dir>"});
  for (const Item& item : walk_case.source) world->make(source + "/" + item.path, item);
  for (const Item& item : walk_case.backup) world->make(backup + "/" + item.path, item);
  // Stops the case when a file's time could not be set, as its result would not mean anything.
  ASSERT_NO_FATAL_FAILURE(world->made());
  // Faults are staged once both trees stand, so making them cannot meet the fault.
  for (const Cue& cue : walk_case.cues) world->fail(cue);

  FileSystem& fs = world->fs();
  std::string err;
  // Held before any move, so the walks still reach the moved source through this handle.
  const std::unique_ptr<HeldDirectory> held = fs.hold(source.c_str(), &err);
  ASSERT_TRUE(held) << err;
  // Where the source lies at the end, which is where its untouched tree is read back from.
  const std::string moved = walk_case.source_moved ? world->root() + "/moved" : source;
  if (walk_case.source_moved) world->move(source, moved);
  PathBuffer from, to;
  ASSERT_TRUE(from.assign(source) && to.assign(backup));
  VolumeFolders volume_folders(fs);
  // first_backup stays false and versions null, so every removal here is a deletion.
  WalkServices walk_services{fs, world->copier(), world->report, volume_folders, world->run_started()};
  update_walk(*held, from, to, walk_services);
  for (const auto& [old_name, new_name] : walk_case.renamed_between_walks)
    world->move(source + "/" + old_name, source + "/" + new_name);
  // The prune goes from the backup, against the source path and the same held source.
  prune_walk(to, from, *held, walk_services);

  std::vector<std::string> changes;
  for (std::string change : world->changes())
    changes.push_back(change.replace(change.find(world->root()), world->root().size(), ""));
  std::vector<std::string> expected = walk_case.changes;
  // Listing order is the platform's: compared as sets of changes.
  std::sort(changes.begin(), changes.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(changes, expected);
  EXPECT_EQ(world->tree(backup), tree_of(walk_case.result));
  EXPECT_EQ(world->tree(moved),
            tree_of(walk_case.renamed_between_walks.empty() ? walk_case.source : walk_case.result));
  EXPECT_EQ(world->report.failures(), walk_case.failures);
}

// Every case on both services, named as "<case>_<services>", such as NewFile_fake.
INSTANTIATE_TEST_SUITE_P(Cases, WalksTest,
                         ::testing::Combine(::testing::Values(kFake, kReal), ::testing::ValuesIn(kCases)),
                         [](const auto& test) {
                           return std::string(std::get<1>(test.param).name) + "_" + std::get<0>(test.param).name;
                         });

}  // namespace
}  // namespace mirt
