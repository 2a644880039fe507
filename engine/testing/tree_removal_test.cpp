// A tree removal counts the entries it removed as they go, on the in-memory
// fake and on the platform's services in a real temporary directory: for
// each tiny tree the count is exactly what disappeared, also when the
// removal fails part way. A failure inside the tree is staged on the fake
// only; the engine's own tests stage it on the disk.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "support/temp_tree.h"
#include "support/tree_snapshot.h"
#include "testing/fake_file_system.h"

namespace mirt {
namespace {

namespace fs = std::filesystem;

// An entry below the backup: a path ending in '/' is a directory, "l" a
// link to the directory outside the backup, anything else a file.
struct RemovalCase {
  const char* name;
  std::vector<std::string> backup;
  // Fake only: the call ("unlink", "open_listing") that fails on an entry
  // below the backup; none when empty.
  std::string fail_call, fail_entry;
  std::uint64_t removed;
  bool removed_whole;
};

const std::vector<RemovalCase> kCases = {
    {"EmptyDirectory", {"d/"}, "", "", 1, true},
    {"NestedContent", {"d/a", "d/b/c", "d/b/e/", "d/b/e/f", "d/empty/", "d/l"}, "", "", 8, true},
    // c stays, and so do b and d above it: a, e and l go.
    {"FailingHalfway", {"d/a", "d/b/c", "d/b/e/", "d/l"}, "unlink", "d/b/c", 3, false},
    // b is not entered: it stays with c and e, and d with it; a and l go.
    {"AnUnlistableDirectoryInside", {"d/a", "d/b/c", "d/b/e/", "d/l"}, "open_listing", "d/b", 2, false},
};

void PrintTo(const RemovalCase& removal_case, std::ostream* out) { *out << removal_case.name; }

// The services a case runs on, each holding a backup and, beside it, the
// directory "outside" with one file, which the removal must never reach.
class Place {
 public:
  virtual ~Place() = default;
  virtual std::string root() const = 0;
  virtual void make(const std::string& entry) = 0;
  virtual void fail(const std::string&, const std::string&) {}
  virtual bool stages_faults() const = 0;
  // Every path below the root, from it.
  virtual std::set<std::string> entries() const = 0;
  virtual FileSystem& fs() = 0;
  std::string backup() const { return root() + "/bak"; }
};

class FakePlace : public Place {
 public:
  std::string root() const override { return "/w"; }
  void make(const std::string& entry) override {
    const std::string path = root() + "/" + entry;
    if (entry.back() == '/')
      fake_.add_directory(path.substr(0, path.size() - 1));
    else if (entry.ends_with("/l"))
      fake_.add_link(path, "../../outside");
    else
      fake_.add_file(path, "x", 0);
  }
  void fail(const std::string& call, const std::string& entry) override {
    fake_.fail(call, backup() + "/" + entry, "Operation not permitted");
  }
  bool stages_faults() const override { return true; }
  std::set<std::string> entries() const override {
    std::set<std::string> found;
    for (const auto& [path, what] : fake_.tree(root())) found.insert(path);
    return found;
  }
  FileSystem& fs() override { return fake_; }

 private:
  testing::FakeFileSystem fake_{RunRoots{root() + "/src", root() + "/bak"}};
};

class RealPlace : public Place {
 public:
  std::string root() const override { return test::arg(temp_.root()); }
  void make(const std::string& entry) override {
    const fs::path path = temp_ / entry;
    if (entry.back() == '/')
      fs::create_directories(path);
    else if (entry.ends_with("/l"))
      fs::create_directory_symlink(temp_ / "outside", path);
    else
      test::write_file(path, "x");
  }
  bool stages_faults() const override { return false; }
  std::set<std::string> entries() const override { return test::entry_paths(temp_.root()); }
  FileSystem& fs() override { return *fs_; }

 private:
  test::TempTree temp_;
  std::unique_ptr<FileSystem> fs_ = make_file_system({root() + "/src", backup()});
};

struct Services {
  const char* name;
  std::unique_ptr<Place> (*make)();
};

const Services kFake{"fake", [] { return std::unique_ptr<Place>(new FakePlace); }};
const Services kReal{"real", [] { return std::unique_ptr<Place>(new RealPlace); }};

void PrintTo(const Services& services, std::ostream* out) { *out << services.name; }

class TreeRemovalTest : public ::testing::TestWithParam<std::tuple<Services, RemovalCase>> {};

TEST_P(TreeRemovalTest, CountsWhatWentAndNothingElse) {
  const auto& [services, removal_case] = GetParam();
  const std::unique_ptr<Place> place = services.make();
  if (!removal_case.fail_entry.empty() && !place->stages_faults()) GTEST_SKIP() << "its fault is staged on the fake";
  place->make("src/");
  place->make("outside/kept");
  for (const std::string& entry : removal_case.backup) place->make("bak/" + entry);
  if (!removal_case.fail_entry.empty()) place->fail(removal_case.fail_call, removal_case.fail_entry);
  const std::set<std::string> before = place->entries();

  std::uint64_t removed = 0;
  std::string err;
  const bool whole = place->fs().remove_tree((place->backup() + "/d").c_str(), &removed, &err);
  EXPECT_EQ(whole, removal_case.removed_whole) << err;
  const std::set<std::string> after = place->entries();
  EXPECT_EQ(removed, test::paths_gone(before, after)) << "the count is not what disappeared";
  EXPECT_EQ(removed, removal_case.removed);
  EXPECT_EQ(after.count("outside/kept"), 1u) << "the removal followed the link";
  EXPECT_EQ(after.count("bak/d"), whole ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, TreeRemovalTest,
                         ::testing::Combine(::testing::Values(kFake, kReal), ::testing::ValuesIn(kCases)),
                         [](const auto& test) {
                           return std::string(std::get<1>(test.param).name) + "_" + std::get<0>(test.param).name;
                         });

}  // namespace
}  // namespace mirt
