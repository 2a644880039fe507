// A backup taken while the user works in the source: a folder renamed, a
// file saved the way editors save (the old one renamed aside, the new one
// written and renamed into place). The user's action is staged between two
// calls of the real engine, right after its prune starts and at a table of
// moments across both walks. Whatever the moment, the backup never lacks an
// entry the source holds under either name, and status 0 means the backup
// equals the source as it stood at some moment of the run.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "linux/staged_run.h"
#include "support/mirror_fixture.h"

namespace mirt::test {
namespace {

std::string shell_word(const fs::path& path) { return "'" + path.string() + "'"; }

// What the user does, one shell command per step, on a source tree at `root`.
struct UserAction {
  const char* name;
  std::vector<std::string> (*steps)(const fs::path& root);
};

std::string joined(const std::vector<std::string>& steps) {
  std::string command;
  for (const std::string& step : steps) command += (command.empty() ? "" : " && ") + step;
  return command;
}

const UserAction kFolderRenamed{
    "folder_renamed", [](const fs::path& root) {
      return std::vector<std::string>{"mv " + shell_word(root / "Photos") + " " + shell_word(root / "B")};
    }};
const UserAction kEditorSave{"editor_save", [](const fs::path& root) {
                               const std::string doc = (root / "docs" / "thesis.odt").string();
                               return std::vector<std::string>{
                                   "mv " + shell_word(doc) + " " + shell_word(doc + "~"),
                                   "printf 'chapter two' > " + shell_word(doc + ".new"),
                                   "mv " + shell_word(doc + ".new") + " " + shell_word(doc)};
                             }};
const UserAction kEditorSaveHalfDone{
    "editor_save_half_done", [](const fs::path& root) {
      const std::string doc = (root / "docs" / "thesis.odt").string();
      return std::vector<std::string>{"mv " + shell_word(doc) + " " + shell_word(doc + "~")};
    }};

void PrintTo(const UserAction& action, std::ostream* os) { *os << action.name; }

// A source large enough for a run to take many calls, and the entries the
// user works on.
class WorkingSourceTest : public MirrorTest {
 protected:
  WorkingSourceTest() {
    make_source(src);
    make_source(tree / "states");
  }

  static void make_source(const fs::path& root) {
    for (int d = 0; d < 40; ++d)
      for (int f = 0; f < 100; ++f) write_file(root / ("d" + std::to_string(d)) / ("f" + std::to_string(f)), "");
    for (int p = 0; p < 10; ++p) write_file(root / "Photos" / ("p" + std::to_string(p) + ".jpg"), "photo");
    write_file(root / "docs" / "thesis.odt", "chapter one");
  }

  void back_up() {
    const ProcessResult first = mirt({arg(src), arg(bak)});
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(snapshot(bak), snapshot(src));
  }

  // Every state the source passes through during `action`, by names and
  // contents, played on a twin of the source.
  std::vector<std::map<std::string, std::string>> states_of(const UserAction& action) {
    const fs::path twin = tree / "states";
    std::vector<std::map<std::string, std::string>> states{contents(twin)};
    for (const std::string& step : action.steps(twin)) {
      EXPECT_EQ(run_process({"sh", "-c", step}).status, 0) << step;
      states.push_back(contents(twin));
    }
    return states;
  }

  // Names and contents: a copy made at another moment has other times.
  static std::map<std::string, std::string> contents(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
      files[fs::relative(entry.path(), root).string()] = entry.is_directory() ? "<dir>" : read_file(entry.path());
    return files;
  }

  // The user's entries are in the backup under one of their names, whole.
  void expect_nothing_lost() {
    for (int p = 0; p < 10; ++p) {
      const std::string name = "p" + std::to_string(p) + ".jpg";
      EXPECT_TRUE(fs::exists(bak / "Photos" / name) || fs::exists(bak / "B" / name))
          << name << " is in the backup under neither folder name";
    }
    EXPECT_TRUE(fs::exists(bak / "docs" / "thesis.odt") || fs::exists(bak / "docs" / "thesis.odt~"))
        << "the backup holds the document under neither name";
  }
};

class BetweenTheWalksTest : public WorkingSourceTest, public testing::WithParamInterface<UserAction> {};

// The moment: the prune has just opened the backup's top folder, so the
// update walk has listed every source folder before the user acted. The
// destination's top folder is opened as a directory three times before:
// twice by the checks of the two roots, once for the probe of its medium.
TEST_P(BetweenTheWalksTest, TheNewNamesAreBroughtAcrossBeforeTheOldOnesGo) {
  ASSERT_NO_FATAL_FAILURE(back_up());
  const ProcessResult result =
      mirt_staged({arg(src), arg(bak), "restore"}, "listing", 4, arg(bak) + "$", joined(GetParam().steps(src)));
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(snapshot(bak), snapshot(src)) << result.out;
  expect_nothing_lost();
}

INSTANTIATE_TEST_SUITE_P(Actions, BetweenTheWalksTest,
                         testing::Values(kFolderRenamed, kEditorSave, kEditorSaveHalfDone),
                         [](const testing::TestParamInfo<UserAction>& param) { return std::string(param.param.name); });

// A folder that gains a file at every listing never settles: what the
// backup holds of it stays, what it gained is copied, and the run says to run
// again.
TEST_F(WorkingSourceTest, AFolderThatKeepsChangingKeepsItsBackupAndFailsTheRun) {
  ASSERT_NO_FATAL_FAILURE(back_up());
  write_file(bak / "docs" / "removed_by_the_user.odt", "stale");
  const fs::path docs = src / "docs";
  const ProcessResult result = mirt_staged({arg(src), arg(bak), "restore"}, "listing", 0, arg(docs),
                                           "printf n > " + shell_word(docs) + "/new$MIRT_TRIGGER_COUNT");
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_NE(result.err.find(arg(docs) + " changed during the run; run the backup again (nothing more removed from " +
                            arg(bak / "docs") + ")"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(removal_lines(result.out), std::vector<std::string>{});
  EXPECT_EQ(read_file(bak / "docs" / "removed_by_the_user.odt"), "stale");
  EXPECT_TRUE(fs::exists(bak / "docs" / "new2")) << "what a second listing found was not copied";
  expect_nothing_lost();
}

struct MomentCase {
  const char* name;
  RunMode mode;
  UserAction action;
};

void PrintTo(const MomentCase& c, std::ostream* os) { *os << c.name; }

class MomentsTest : public WorkingSourceTest, public testing::WithParamInterface<MomentCase> {};

// The user acts right after the N-th look at a source entry, for a table of
// N from the update walk's first look to past the prune's last; a moment
// past the run's end leaves the run as it would be without the user.
TEST_P(MomentsTest, AtEveryMomentNothingIsLostAndStatusZeroMeansAStateOfTheSource) {
  const MomentCase& c = GetParam();
  const std::vector<std::map<std::string, std::string>> states = states_of(c.action);
  for (const int moment : {1, 30, 300, 1500, 3000, 4000, 4040, 4080, 4200, 6000, 8000}) {
    SCOPED_TRACE("the user acts after look " + std::to_string(moment));
    fs::remove_all(src);
    fs::remove_all(bak);
    fs::create_directories(bak);
    make_source(src);
    ASSERT_NO_FATAL_FAILURE(back_up());
    const ProcessResult result =
        mirt_staged(in_mode({arg(src), arg(bak)}, c.mode), "stat", moment, arg(src) + "/", joined(c.action.steps(src)));
    ASSERT_TRUE(result.status == 0 || result.status == 1) << result.err;
    if (result.status == 0) {
      const std::map<std::string, std::string> backup = contents(bak);
      bool a_state = false;
      for (const auto& state : states) a_state = a_state || state == backup;
      EXPECT_TRUE(a_state) << "exit 0, and the backup is no state of the source\n" << result.out << result.err;
    }
    expect_nothing_lost();
  }
}

INSTANTIATE_TEST_SUITE_P(Moments, MomentsTest,
                         testing::Values(MomentCase{"folder_renamed_restore", kRunModes[1], kFolderRenamed},
                                         MomentCase{"folder_renamed_first_backup", kRunModes[0], kFolderRenamed},
                                         MomentCase{"editor_save_restore", kRunModes[1], kEditorSave},
                                         MomentCase{"editor_save_first_backup", kRunModes[0], kEditorSave}),
                         [](const testing::TestParamInfo<MomentCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace mirt::test
