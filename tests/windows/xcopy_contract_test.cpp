// How a run ends with what xcopy does: a question must end at once, and
// of its exit statuses only the failing ones fail the run.

#include <windows.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/mirror_fixture.h"
#include "support/process_win32.h"
#include "support/windows_entries.h"
#include "support/xcopy_double.h"

namespace mirt::test {
namespace {

// A question must not hold a run whose console nobody sees. The run is
// ended after a minute only so that a fault fails the test instead of
// hanging it; an answer ends it at once.
TEST_F(MirrorTest, AQuestionFromXcopyEndsAtOnceUnderASilentInput) {
  write_file(src / "a.txt", "a");
  const ScopedVariable ask(L"MIRT_XCOPY_ASK", L"1");
  const ProcessResult result = run_with_silent_input({engine_program(), arg(src), arg(bak)}, 60000);
  ASSERT_NE(result.status, kTimedOut) << "xcopy waited for an answer\n" << result.out;
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("(Yes/No/All)?"), std::string::npos) << result.out;
  EXPECT_NE(result.err.find("xcopy(" + arg(src) + "): exit status 4, initialisation error"), std::string::npos)
      << result.err;
}

struct StatusCase {
  const char* name;
  // Builds the trees and returns the engine's arguments after the two roots.
  std::function<Args(const fs::path& src, const fs::path& bak)> stage;
  enum class Stage { plain, backup_file_held_open, xcopy_asks } how;
  int run_status;
  const char* message;  // on standard error; null for none
  friend void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }
};

class StatusTest : public MirrorTest, public testing::WithParamInterface<StatusCase> {};

TEST_P(StatusTest, OnlyAFailingStatusFailsTheRun) {
  std::unique_ptr<HeldOpen> held;
  std::unique_ptr<ScopedVariable> ask;
  Args args = GetParam().stage(src, bak);
  if (GetParam().how == StatusCase::Stage::backup_file_held_open) held = std::make_unique<HeldOpen>(bak / "a.txt");
  if (GetParam().how == StatusCase::Stage::xcopy_asks) ask = std::make_unique<ScopedVariable>(L"MIRT_XCOPY_ASK", L"1");
  args.insert(args.begin(), {arg(src), arg(bak)});
  const ProcessResult result = mirt(args);
  held.reset();
  EXPECT_EQ(result.status, GetParam().run_status) << result.err << result.out;
  const RunErrors err = split_run_line(result.err);
  ASSERT_TRUE(err.totals) << result.err;
  if (GetParam().message)
    EXPECT_NE(err.before.find(GetParam().message), std::string::npos) << result.err;
  else
    EXPECT_EQ(err.before, "");
  // None of these runs leaves a file written: a copy xcopy did not make is not counted.
  EXPECT_EQ(*err.totals, (RunTotals{0, 0, 0, GetParam().run_status == 0 ? 0u : 1u})) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, StatusTest,
    testing::Values(
        // xcopy ends these with 1, "no files were found to copy".
        StatusCase{"empty_directory_copied",
                   [](const fs::path& src, const fs::path&) {
                     fs::create_directories(src / "empty");
                     return Args{"restore"};
                   },
                   StatusCase::Stage::plain, 0, nullptr},
        StatusCase{"first_backup_with_nothing_newer",
                   [](const fs::path& src, const fs::path& bak) {
                     write_file(src / "a.txt", "a");
                     write_file(bak / "a.txt", "a");
                     // Of the source's time: a newer backup file would be named and counted.
                     set_local_time(src / "a.txt", 2024, 6, 1, 12, 0, 0);
                     set_local_time(bak / "a.txt", 2024, 6, 1, 12, 0, 0);
                     return Args{};
                   },
                   StatusCase::Stage::plain, 0, nullptr},
        StatusCase{"question",
                   [](const fs::path& src, const fs::path&) {
                     write_file(src / "a.txt", "a");
                     return Args{};
                   },
                   StatusCase::Stage::xcopy_asks, 1, "): exit status 4, initialisation error"},
        StatusCase{"disk_write_error",
                   [](const fs::path& src, const fs::path& bak) {
                     write_file(src / "a.txt", "new");
                     write_file(bak / "a.txt", "old!");
                     return Args{"restore"};
                   },
                   StatusCase::Stage::backup_file_held_open, 1, "): exit status 5, disk write error"}),
    case_name<StatusCase>);

}  // namespace
}  // namespace mirt::test
