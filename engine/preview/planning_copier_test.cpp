// What a preview prints and counts of the copies a restore would make, over
// a table of tiny trees: the copier is asked as the walks ask it, and each
// case is checked for its "SRC -> DST" lines, what it says would fail, its
// failures and its summary line. Each runs on the in-memory fake and on the
// real services in a temporary directory; a fault the real disk cannot
// stage for root (a file or directory closed to it, a copier that takes
// only short paths) runs on the fake only.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/copier.h"
#include "platform/copy_facts.h"
#include "platform/file_system.h"
#include "platform/root_paths.h"
#include "platform/run_roots.h"
#include "preview/planning_copier.h"
#include "preview/preview.h"
#include "report.h"
#include "support/temp_tree.h"
#include "support/tree_snapshot.h"
#include "support/tree_table.h"
#include "testing/fake_file_system.h"

namespace mirt {
namespace {

// 2020-05-20 18:40:00 UTC.
constexpr std::int64_t kThen = 1590000000;

// A file with its content and time, or a directory ("<dir>").
struct Entry {
  std::string path;
  std::string content;
  std::int64_t seconds = kThen;
};

bool is_directory(const Entry& entry) { return entry.content == test::kDirectoryEntry; }

// One request, as the walks make it: "copy_file" of a source file into a
// destination directory (ending with a separator), "copy_directory" of a
// source directory to the destination it lacks, or a removal the prune walk
// plans before a copy ("remove_tree", "delete_file", source unused).
struct Request {
  std::string call, source, destination;
};

struct Cue {
  std::string call, path, reason;
};

struct CopyCase {
  const char* name;
  std::vector<Entry> source, backup;
  std::vector<Request> requests;
  std::vector<std::string> printed;  // "SRC -> DST" lines, paths from the tree's root
  std::vector<std::string> said;     // standard error's lines
  PlanCounts counts;                 // what the summary line says
  std::vector<Cue> cues = {};        // fake only
  std::size_t copier_longest = 0;    // the copier's longest path, fake only when not 0
};

// What the preview wrote, each line with the tree's root taken out.
struct Heard {
  std::vector<std::string> out, err;
  int failures = 0;
};

std::vector<std::string> lines_without(const std::string& text, const std::string& root) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    for (std::size_t at; (at = line.find(root)) != std::string::npos;) line.erase(at, root.size());
    lines.push_back(line);
  }
  return lines;
}

RunRoots roots_in(const std::string& root) { return {root + "/src", root + "/dst"}; }

// Runs the requests through a Preview over the given services and hears it out.
Heard preview_of(const CopyCase& copy_case, const std::string& root, FileSystem& fs, RootPaths& paths,
                 const Copier& copier, std::unique_ptr<CopyQuestions> questions, Report& report) {
  Preview preview(roots_in(root), fs, paths, copier, std::move(questions), report, false);
  FileSystem& planning = preview.file_system();
  flush_stdout();
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  for (const Request& request : copy_case.requests) {
    const std::string from = root + request.source, to = root + request.destination;
    std::string err;
    std::uint64_t removed = 0;
    if (request.call == "copy_file")
      preview.copier().copy_file(from.c_str(), to.c_str());
    else if (request.call == "copy_directory")
      preview.copier().copy_directory(from.c_str(), to.c_str());
    else if (request.call == "remove_tree")
      EXPECT_TRUE(planning.remove_tree(to.c_str(), &removed, &err)) << err;
    else if (request.call == "delete_file")
      EXPECT_TRUE(planning.delete_file(to.c_str(), &err)) << err;
    else
      ADD_FAILURE() << "no such request: " << request.call;
  }
  preview.summary();
  flush_stdout();
  Heard heard;
  heard.out = lines_without(::testing::internal::GetCapturedStdout(), root);
  heard.err = lines_without(::testing::internal::GetCapturedStderr(), root);
  heard.failures = report.failures();
  return heard;
}

Heard on_fake(const CopyCase& copy_case) {
  testing::FakeFileSystem fake(roots_in("/w"));
  fake.add_directory("/w/src");
  fake.add_directory("/w/dst");
  const auto add = [&](const std::string& dir, const std::vector<Entry>& entries) {
    for (const Entry& entry : entries) {
      const std::string path = dir + "/" + entry.path;
      if (is_directory(entry))
        fake.add_directory(path);
      else
        fake.add_file(path, entry.content, entry.seconds * 1000000000);
    }
  };
  add("/w/src", copy_case.source);
  add("/w/dst", copy_case.backup);
  for (const Cue& cue : copy_case.cues) fake.fail(cue.call, "/w" + cue.path, cue.reason);
  const std::map<std::string, std::string> before = fake.tree("/w");

  Report report;
  testing::FakeCopier copier(fake, report, copy_case.copier_longest);
  const Heard heard =
      preview_of(copy_case, "/w", fake, fake, copier, std::make_unique<testing::FakeCopyQuestions>(fake), report);
  const std::vector<std::string> changes = {"copy_file",   "copy_directory", "first_backup_copy", "make_directory",
                                            "remove_tree", "delete_file",    "rename_entry"};
  for (const std::string& call : fake.calls())
    EXPECT_EQ(std::count(changes.begin(), changes.end(), call.substr(0, call.find('('))), 0) << call;
  EXPECT_EQ(fake.tree("/w"), before);
  return heard;
}

Heard on_disk(const CopyCase& copy_case) {
  test::TempTree temp;
  const std::string root = temp.root().string();
  const auto add = [&](const std::string& dir, const std::vector<Entry>& entries) {
    test::TreeTable table;
    for (const Entry& entry : entries) table[entry.path] = entry.content;
    test::make_tree(dir, table);
    for (const Entry& entry : entries) {
      if (is_directory(entry)) continue;
      const struct timespec times[2] = {{entry.seconds, 0}, {entry.seconds, 0}};
      EXPECT_EQ(utimensat(AT_FDCWD, (dir + "/" + entry.path).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << entry.path;
    }
  };
  add(root + "/src", copy_case.source);
  add(root + "/dst", copy_case.backup);
  const auto before = test::snapshot(temp.root());

  Report report;
  const std::unique_ptr<FileSystem> fs = make_file_system(roots_in(root));
  const std::unique_ptr<RootPaths> paths = make_root_paths();
  const std::unique_ptr<Copier> copier = make_copier(report, roots_in(root));
  const Heard heard = preview_of(copy_case, root, *fs, *paths, *copier, make_copy_questions(), report);
  EXPECT_EQ(test::snapshot(temp.root()), before);
  return heard;
}

const std::vector<CopyCase> kCases = {
    {"NewFile", {{"a", "new"}}, {}, {{"copy_file", "/src/a", "/dst/"}}, {"/src/a -> /dst/a"}, {}, {1, 3, 0, 0, 0}},
    {"NewerDestinationFileIsMarked", {{"a", "src"}}, {{"a", "newer", kThen + 60}},
     {{"copy_file", "/src/a", "/dst/"}}, {std::string("/src/a -> /dst/a") + kOverwritesNewerMark}, {},
     {1, 3, 0, 1, 1}},
    {"OlderDestinationFileIsNot", {{"a", "src", kThen + 60}}, {{"a", "older"}}, {{"copy_file", "/src/a", "/dst/"}},
     {"/src/a -> /dst/a"}, {}, {1, 3, 0, 1, 0}},
    // What is planned away first (a link, in a run) is no newer file the copy overwrites.
    {"NewerFilePlannedAwayFirstIsNotMarked",
     {{"a", "src"}},
     {{"a", "newer", kThen + 60}},
     {{"delete_file", "", "/dst/a"}, {"copy_file", "/src/a", "/dst/"}},
     {"/src/a -> /dst/a"},
     {},
     {1, 3, 1, 1, 0}},
    {"DirectoryInTheWayOfAFile", {{"a", "x"}}, {{"a", "<dir>"}, {"a/f", "f"}}, {{"copy_file", "/src/a", "/dst/"}}, {},
     {"preview: /src/a -> /dst/a would fail: a directory stands there"}, {0, 0, 0, 2, 0}},
    {"FileInTheWayOfADirectory", {{"d", "<dir>"}, {"d/f", "f"}}, {{"d", "x"}},
     {{"copy_directory", "/src/d", "/dst/d"}}, {},
     {"preview: /src/d -> /dst/d would fail: something that is not a directory stands there"}, {0, 0, 0, 1, 0}},
    // The directory the prune walk removes first is no longer in the way.
    {"DirectoryPlannedAwayFirstMakesWay", {{"n", "file"}}, {{"n", "<dir>"}, {"n/old", "o"}},
     {{"remove_tree", "", "/dst/n"}, {"copy_file", "/src/n", "/dst/"}}, {"/src/n -> /dst/n"}, {}, {1, 4, 2, 2, 0}},
    {"MissingDestinationDirectory", {{"a", "x"}}, {}, {{"copy_file", "/src/a", "/dst/gone/"}}, {},
     {"preview: /src/a -> /dst/gone/a would fail: open(/dst/gone): not a directory"}, {0, 0, 0, 0, 0}},
    {"DestinationDirectoryClosedToWriting",
     {{"a", "x"}, {"d", "<dir>"}, {"d/f", "f"}},
     {{"sub", "<dir>"}},
     {{"copy_file", "/src/a", "/dst/sub/"}, {"copy_directory", "/src/d", "/dst/sub/d"}},
     {},
     {"preview: /src/a -> /dst/sub/a would fail: writable_directory(/dst/sub): Permission denied",
      "preview: /src/d -> /dst/sub/d would fail: writable_directory(/dst/sub): Permission denied"},
     {0, 0, 0, 1, 0},
     {{"writable_directory", "/dst/sub", "Permission denied"}}},
    // A failure of the run, not a copy left out: the others are still planned.
    {"UnreadableSourceFails", {{"a", "x"}, {"b", "yy"}}, {},
     {{"copy_file", "/src/a", "/dst/"}, {"copy_file", "/src/b", "/dst/"}}, {"/src/b -> /dst/b"},
     {"readable_for_copy(/src/a): Permission denied"}, {1, 2, 0, 0, 0},
     {{"readable_for_copy", "/src/a", "Permission denied"}}},
    // "/w/src/short" fits in 16 characters, "/w/src/much_longer" does not.
    {"PathLongerThanTheCopierTakes",
     {{"short", "s"}, {"much_longer", "l"}},
     {},
     {{"copy_file", "/src/short", "/dst/"}, {"copy_file", "/src/much_longer", "/dst/"}},
     {"/src/short -> /dst/short"},
     {"preview: /src/much_longer -> /dst/much_longer would fail: the path is longer than the 16 characters the "
      "copier can copy"},
     {1, 1, 0, 0, 0},
     {},
     16},
    {"NewTreeCountedFileByFile",
     {{"d", "<dir>"}, {"d/e", "<dir>"}, {"d/e/g", "ggg"}, {"d/f", "ff"}, {"d/empty", "<dir>"}}, {},
     {{"copy_directory", "/src/d", "/dst/d"}}, {"/src/d/e/g -> /dst/d/e/g", "/src/d/f -> /dst/d/f"}, {},
     {2, 5, 0, 0, 0}},
};

void PrintTo(const CopyCase& copy_case, std::ostream* out) { *out << copy_case.name; }

class PlanningCopierTest : public ::testing::TestWithParam<CopyCase> {
 protected:
  void expect_heard(const Heard& heard) const {
    const CopyCase& copy_case = GetParam();
    ASSERT_FALSE(heard.out.empty());
    EXPECT_EQ(heard.out.back() + "\n", summary_line(copy_case.counts));
    std::vector<std::string> printed(heard.out.begin(), heard.out.end() - 1), expected = copy_case.printed;
    // Listing order is the platform's.
    std::sort(printed.begin(), printed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(printed, expected);
    EXPECT_EQ(heard.err, copy_case.said);
    // Every line but a copy left out is a failure of the run.
    const auto is_failure = [](const std::string& line) { return line.rfind("preview: ", 0) != 0; };
    EXPECT_EQ(heard.failures, std::count_if(copy_case.said.begin(), copy_case.said.end(), is_failure));
  }
};

TEST_P(PlanningCopierTest, OnTheFake) { expect_heard(on_fake(GetParam())); }

TEST_P(PlanningCopierTest, OnTheDisk) {
  if (!GetParam().cues.empty() || GetParam().copier_longest != 0)
    GTEST_SKIP() << "its fault is staged on the fake only";
  expect_heard(on_disk(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Cases, PlanningCopierTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace mirt
