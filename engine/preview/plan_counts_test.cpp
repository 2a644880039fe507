// What a preview counts of the removals a restore would make, over the
// in-memory file system: every entry inside a removed tree that the removal
// would take, every entry the backup holds, and no change made.

#include "preview/plan_counts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "preview/plan.h"
#include "preview/planning_copier.h"
#include "preview/planning_file_system.h"
#include "report.h"
#include "testing/fake_file_system.h"
#include "walk/prune_walk.h"
#include "walk/volume_folders.h"

namespace mirt {
namespace {

struct CountCase {
  const char* name;
  std::string failing_listing;  // below the backup, "" for none
  PlanCounts expected;
  int failures;
};

void PrintTo(const CountCase& count_case, std::ostream* out) { *out << count_case.name; }

class PlanCountsTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(PlanCountsTest, CountRemovalsAndHeldEntriesAndChangeNothing) {
  const RunRoots roots{"/src", "/dst"};
  testing::FakeFileSystem fake(roots);
  fake.add_file("/src/keep", "k", 0);
  fake.add_directory("/src/d");
  fake.add_file("/dst/keep", "k", 0);
  fake.add_file("/dst/gone", "g", 0);
  fake.add_file("/dst/old/a", "a", 0);
  fake.add_file("/dst/old/b/c", "c", 0);
  fake.add_file("/dst/d/x", "x", 0);
  fake.add_link("/dst/l", "keep");
  if (!GetParam().failing_listing.empty())
    fake.fail("open_listing", "/dst" + GetParam().failing_listing, "Input/output error");

  Report report;
  testing::FakeCopyQuestions questions(fake);
  Plan plan(roots, fake, questions);
  PlanningFileSystem planning_fs(fake, fake, plan);
  testing::FakeCopier fake_copier(fake, report);
  PlanningCopier copier(fake_copier, questions, plan, report);
  std::string err;
  const auto held = planning_fs.hold("/src", &err);
  ASSERT_TRUE(held) << err;
  PathBuffer source, destination;
  ASSERT_TRUE(source.assign("/src") && destination.assign("/dst"));
  VolumeFolders volume_folders(planning_fs);
  WalkServices services{planning_fs, copier, report, volume_folders, now_for_run()};
  prune_walk(destination, source, *held, services);
  PlanCounts counts = plan.counts();
  EXPECT_EQ(plan.count_entries("/dst", &counts.held, &err), GetParam().failing_listing.empty()) << err;

  EXPECT_EQ(summary_line(counts), summary_line(GetParam().expected));
  EXPECT_EQ(report.failures(), GetParam().failures);
  const std::vector<std::string> untouched = {"copy_file",   "copy_directory", "make_directory",
                                              "remove_tree", "delete_file",    "rename_entry"};
  for (const std::string& call : fake.calls())
    for (const std::string& change : untouched) EXPECT_NE(call.rfind(change + "(", 0), 0u) << call;
  EXPECT_EQ(fake.tree("/dst").size(), 9u);
}

// gone, old with its three entries, d/x and the link l: 7 of the 9 held.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlanCountsTest,
    ::testing::Values(CountCase{"EveryEntryOfARemovedTree", "", {0, 0, 7, 9, 0}, 0},
                      // old/b cannot be listed, so neither emptied: old/b/c is
                      // not seen, old/b and old stay, and of old only old/a goes.
                      CountCase{"AListingThatFailsInsideKeepsThatDirectoryAndThoseAbove", "/old/b", {0, 0, 4, 8, 0}, 1},
                      CountCase{"ATreeThatCannotBeListedStaysWhole", "/old", {0, 0, 3, 6, 0}, 1}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace mirt
