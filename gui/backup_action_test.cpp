/*
 * Drives BackupAction::run through FakeBackupServices, which records each window effect as a
 * string in one ordered timeline, with the file-system log merged in, so tests can compare exact
 * sequences. The callbacks on_tick, on_sleep and during_preview are what happens while the action
 * waits: the script making __flag1, the user pressing Backup again, or the user typing into the
 * folders. FakeScript reports the process as ended through a flag the test sets. The suites cover
 * the normal order, folder refusals, folder creation, the busy flag, the preview and its question,
 * progress and history, failures, and the search for the launcher.
 */
#include "backup_action.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "error_box.h"
#include "testing/fakes.h"

namespace mirtgui {
namespace {

using testing::FakeFileSystem;

// Reads the fixture's script_ended through a pointer, so a test can end the script at any tick
// after start_hidden has handed it over.
class FakeScript final : public RunningScript {
 public:
  explicit FakeScript(bool* ended) : ended_(ended) {}
  bool ended() override { return *ended_; }

 private:
  bool* ended_;
};

// Records every effect of the action, in order, into `events` (file-system
// effects come from FakeFileSystem's log, merged by `timeline`).
class FakeBackupServices final : public BackupServices {
 public:
  FakeFileSystem files;
  std::string from = "C:\\src";
  std::string to = "D:\\bak";
  std::string program_dir = "C:\\Program Files\\mirt";
  std::string cwd = "C:\\work";
  std::optional<std::string> on_search_path;
  bool start_fails = false;
  std::set<std::string> not_in_console_code_page;
  // By default the preview copies 3 files and removes or overwrites nothing, so
  // parse_preview_summary succeeds and the usual run is asked nothing.
  PreviewRun preview{true, "", 0,
                     "preview: copy 3 files (30 bytes), remove 0 of 10 entries, overwrite 0 "
                     "newer files\r\n",
                     ""};
  bool answer_yes = false;
  std::vector<std::string> asked_lines;  // the list the last question showed
  bool locked = false;                   // the folder boxes and Select buttons
  std::vector<std::string> locks;        // "lock", "unlock"
  // Copied from `locked` when run_preview is called, to show the folders were disabled before the
  // preview began.
  bool locked_during_preview = false;
  // Called while the preview runs: what a user does meanwhile.
  std::function<void()> during_preview;
  std::string started_arguments;
  std::vector<std::string> progress;  // "done/total", or "hidden"
  std::vector<std::string> statuses;
  std::vector<EnvironmentEntry> started_environment;
  bool script_ended = false;
  std::vector<std::string> events;
  // Called at every sleep and every message pump: how tests make the
  // script finish, or press Backup again, at a chosen moment.
  std::function<void()> on_tick;
  // Only 100 ms sleeps count, so the 2000 ms first pause is not a poll; flag_after compares
  // against this count.
  int polls = 0;  // 100 ms sleeps

  // Both default folders exist, so the existence check passes unless a test changes the texts or
  // this set.
  FakeBackupServices() { files.directories = {"C:\\src", "D:\\bak"}; }

  FileSystem& fs() override { return files; }
  std::string from_text() override { return from; }
  std::string to_text() override { return to; }
  bool keep = true;  // the check box
  bool keep_removed() override { return keep; }
  void lock_folders(bool on) override {
    locked = on;
    locks.push_back(on ? "lock" : "unlock");
  }
  void show_message(const std::string& text) override { add("message " + text); }
  void show_error(const std::string& message) override { add("error " + message); }
  void set_hourglass(bool on) override { add(on ? "hourglass" : "arrow"); }
  // on_tick runs after the pump is recorded, so anything it causes, such as a second run, lands
  // after that pump in the timeline.
  void process_messages() override {
    add("pump");
    if (on_tick) on_tick();
  }
  std::function<void()> on_sleep;
  void sleep_ms(unsigned ms) override {
    add("sleep " + std::to_string(ms));
    if (on_sleep) on_sleep();
    if (ms == kPollPauseMs) ++polls;
    // Past 1000 polls the fake throws, so a wait that never ends fails the test instead of hanging
    // it.
    if (polls > 1000) throw std::runtime_error("the wait does not end");
  }
  std::string program_directory() override { return program_dir; }
  std::string current_directory() override { return cwd; }
  std::optional<std::string> search_path(const std::string&) override { return on_search_path; }
  std::vector<EnvironmentEntry> preview_environment;
  PreviewRun run_preview(const std::string& engine, const std::string& from_dir, const std::string& to_dir,
                         const std::vector<EnvironmentEntry>& environment) override {
    add("preview " + engine + " " + from_dir + " " + to_dir);
    preview_environment = environment;
    locked_during_preview = locked;
    if (during_preview) during_preview();
    // As the real one: the plan reads the whole output.
    PreviewRun run = preview;
    run.plan.feed(run.output);
    return run;
  }
  bool confirm(const std::string& text, const std::vector<std::string>& lines) override {
    add("confirm " + text);
    asked_lines = lines;
    return answer_yes;
  }
  void show_progress(std::optional<std::uint64_t> done, std::uint64_t total) override {
    progress.push_back(done ? std::to_string(*done) + "/" + std::to_string(total) : "hidden");
  }
  void show_status(const std::string& text) override { statuses.push_back(text); }
  std::string clock_text() override { return "14:02"; }
  std::string date_text() override { return "2026-12-17"; }
  bool survives_console_code_page(const std::string& text) override {
    return not_in_console_code_page.count(text) == 0;
  }
  std::unique_ptr<RunningScript> start_hidden(const std::string& script_path, const std::string& arguments,
                                              const std::vector<EnvironmentEntry>& environment,
                                              std::string& error) override {
    add("start " + script_path);
    started_arguments = arguments;
    started_environment = environment;
    if (start_fails) {
      error = "CreateProcess(x): not found";
      return nullptr;
    }
    return std::make_unique<FakeScript>(&script_ended);
  }

  // Flushes FakeFileSystem's pending log ahead of the event, so file effects keep their order
  // relative to window effects.
  void add(const std::string& event) {
    for (const std::string& f : files.log) events.push_back("fs " + f);
    files.log.clear();
    events.push_back(event);
  }
  // Adding and popping a sentinel flushes file effects made after the last window event, such as
  // the history write, without leaving the sentinel behind.
  std::vector<std::string> timeline() {
    add("end");
    events.pop_back();
    return events;
  }
  bool happened(const std::string& event) {
    const auto t = timeline();
    return std::find(t.begin(), t.end(), event) != t.end();
  }
  int count_prefix(const std::string& prefix) {
    int n = 0;
    // rfind with position 0 matches only at the start, so this counts events that begin with
    // `prefix`.
    for (const std::string& e : timeline()) n += e.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
};

// program_dir plus backup.bat: the first place locate_launcher looks.
constexpr char kScriptBesideProgram[] = "C:\\Program Files\\mirt\\backup.bat";

class BackupActionTest : public ::testing::Test {
 protected:
  // The usual run: the pair backed up last time, again.
  void SetUp() override {
    s.files.files.insert(kScriptBesideProgram);
    // With the current pair as last_backup, the run is neither a first run of this pair nor a
    // restore of the last backup.
    action.set_last_backup({s.from, s.to});
  }
  // The script makes __flag1 after `polls` polls.
  void flag_after(int polls) {
    // The check runs at each pump. flag_after(0) inserts the flag at the pump after the hourglass,
    // which the reset then deletes, so the wait ends at poll 1. flag_after(3) ends it at the third
    // poll's pump.
    s.on_tick = [this, polls] {
      if (s.polls >= polls) s.files.files.insert("__flag1");
    };
  }
  FakeBackupServices s;
  BackupAction action{s};
};

// --- The normal run --------------------------------------------------------

TEST_F(BackupActionTest, ANormalRunPreviewsResetsTheFlagsStartsTheScriptAndWaitsForFlag1) {
  flag_after(3);
  EXPECT_EQ(action.run(), BackupOutcome::kCompleted);
  const std::string cmd = "C:\\Program Files\\mirt\\backup.bat";
  // Status and progress go to their own vectors, not the timeline. The lone pump after the third
  // poll is run's own, for queued presses; the history write and the arrow follow it.
  EXPECT_EQ(s.timeline(), (std::vector<std::string>{
                              "preview C:\\Program Files\\mirt\\mirt.exe C:\\src D:\\bak",
                              "hourglass",
                              "pump",
                              "fs rm __flag1",
                              "fs rm __output.txt",
                              "fs write __flag0",
                              "start " + cmd,
                              "sleep 2000",
                              "sleep 100",
                              "pump",
                              "sleep 100",
                              "pump",
                              "sleep 100",
                              "pump",
                              "pump",
                              "fs write __history.txt",
                              "arrow",
                          }));
  EXPECT_FALSE(action.busy());
}

TEST_F(BackupActionTest, TheFlagFileHoldsExactlyTheFortyTwoBytes) {
  flag_after(0);
  action.run();
  EXPECT_EQ(s.files.contents["__flag0"], "this is flag of end execute extern. prog\r\n");
  // The fake stores the bytes exactly as written: 40 characters plus CR and LF.
  EXPECT_EQ(s.files.contents["__flag0"].size(), 42u);
  EXPECT_EQ(kFlag0Size, 42u);
}

TEST_F(BackupActionTest, TheFlagIsLeftInPlaceAfterTheWait) {
  flag_after(1);
  action.run();
  EXPECT_TRUE(s.files.file_exists("__flag1"));
}

TEST_F(BackupActionTest, AShortRunStillHoldsTheWindowForTheFirstPause) {
  // An undeletable stale flag survives the reset, so the first check after the 2000 ms pause finds
  // it and no poll is made.
  s.files.undeletable.insert("__flag1");
  s.files.files.insert("__flag1");  // a stale flag that cannot be deleted
  EXPECT_EQ(action.run(), BackupOutcome::kCompleted);
  EXPECT_TRUE(s.happened("sleep 2000"));
  EXPECT_EQ(s.polls, 0) << "the wait ends right after the first pause";
}

TEST_F(BackupActionTest, AStaleFlagIsDeletedBeforeTheStartSoItCannotEndTheWaitEarly) {
  // A deletable stale flag is removed before the start, so the wait lasts exactly until
  // flag_after's fifth poll.
  s.files.files.insert("__flag1");
  flag_after(5);
  EXPECT_EQ(action.run(), BackupOutcome::kCompleted);
  EXPECT_EQ(s.polls, 5);
  const auto t = s.timeline();
  const auto rm = std::find(t.begin(), t.end(), "fs rm __flag1");
  const auto start = std::find_if(t.begin(), t.end(), [](const std::string& e) { return e.rfind("start ", 0) == 0; });
  EXPECT_LT(rm, start);
}

TEST_F(BackupActionTest, ADirectoryNamedFlag1NeverEndsTheWait) {
  // The fake keeps directories apart from files, and the wait runs the full 30 polls, so a
  // directory of that name is not taken for the flag.
  s.files.directories.insert("__flag1");
  flag_after(30);
  EXPECT_EQ(action.run(), BackupOutcome::kCompleted);
  EXPECT_EQ(s.polls, 30);
}

TEST_F(BackupActionTest, TheScriptGetsTheFieldsTextsAsTheyAreQuotedForTheEngine) {
  // With % or ! in the names, the arguments carry two empty quoted strings and the folders reach
  // the script only through the environment.
  s.from = "C:\\my src & (x) !x! %USERNAME%";
  s.to = "D:\\b^k %1\\";
  s.files.directories = {s.from, s.to};
  flag_after(0);
  action.run();
  EXPECT_TRUE(s.happened("start C:\\Program Files\\mirt\\backup.bat"));
  EXPECT_EQ(s.started_environment,
            (std::vector<EnvironmentEntry>{{"MIRTGUI_FROM", "\"C:\\my src & (x) !x! %USERNAME%\""},
                                           {"MIRTGUI_TO", "\"D:\\b^k %1\\\\\""},
                                           {"MIRT_KEEP_DAYS", "30"}}));
  // MIRT_KEEP_DAYS is 30 because the fixture's check box is ticked.
  EXPECT_EQ(s.started_arguments, " \"\" \"\"") << "a % or ! in a name: nothing in %1 and %2";
}

TEST_F(BackupActionTest, TheScriptGetsBothFoldersAsItsFirstAndSecondArgument) {
  s.from = "C:\\my src & (x)";
  s.to = "D:\\";
  s.files.directories = {s.from, s.to};
  flag_after(0);
  action.run();
  EXPECT_EQ(s.started_arguments, " \"C:\\my src & (x)\" \"D:\\\"");
  EXPECT_EQ(s.started_environment,
            (std::vector<EnvironmentEntry>{
                {"MIRTGUI_FROM", "\"C:\\my src & (x)\""}, {"MIRTGUI_TO", "\"D:\\\\\""}, {"MIRT_KEEP_DAYS", "30"}}));
}

TEST_F(BackupActionTest, TheFoldersAreLockedForTheWholeActionAndThePairCheckedIsThePairRun) {
  s.files.directories.insert("D:\\other");
  s.files.directories.insert("C:\\other");
  // The texts change after run has read them, yet the started arguments and last_backup still show
  // the pair read at the press.
  s.during_preview = [this] {
    s.from = "C:\\other";  // typed while the preview runs
    s.to = "D:\\other";
  };
  flag_after(2);
  EXPECT_EQ(action.run(), BackupOutcome::kCompleted);
  EXPECT_TRUE(s.locked_during_preview);
  EXPECT_EQ(s.locks, (std::vector<std::string>{"lock", "unlock"}));
  EXPECT_EQ(s.started_arguments, " \"C:\\src\" \"D:\\bak\"");
  EXPECT_EQ(s.started_environment,
            (std::vector<EnvironmentEntry>{
                {"MIRTGUI_FROM", "\"C:\\src\""}, {"MIRTGUI_TO", "\"D:\\bak\""}, {"MIRT_KEEP_DAYS", "30"}}));
  EXPECT_EQ(action.last_backup(), (DirectoryPair{"C:\\src", "D:\\bak"}));
}

TEST_F(BackupActionTest, TheCheckBoxAsReadAtThePressTellsThePreviewTheQuestionAndTheRunWhetherToKeep) {
  // Each pass builds its own fixture and action, so the two runs share no events. No last backup
  // is set, the preview removes 1 of 1 entries, and the question is asked both times; Yes lets the
  // run start.
  for (const bool keep : {true, false}) {
    FakeBackupServices services;
    services.files.files.insert(kScriptBesideProgram);
    services.keep = keep;
    services.preview.output =
        "rm file: D:\\bak\\a.txt \r\n"
        "preview: copy 0 files (0 bytes), remove 1 of 1 entries, overwrite 0 newer files\r\n";
    services.answer_yes = true;
    // Unticked while the preview runs: the run keeps as the press said.
    services.during_preview = [&] { services.keep = !keep; };
    services.on_tick = [&services] { services.files.files.insert("__flag1"); };
    BackupAction fresh(services);
    fresh.run();
    const std::string days = keep ? "30" : "0";
    EXPECT_EQ(services.preview_environment, (std::vector<EnvironmentEntry>{{"MIRT_KEEP_DAYS", days}}));
    ASSERT_FALSE(services.started_environment.empty()) << keep;
    EXPECT_EQ(services.started_environment.back(), (EnvironmentEntry{"MIRT_KEEP_DAYS", days}));
    EXPECT_EQ(services.count_prefix("confirm "), 1) << keep;
    // With the box unticked, the question leaves out the kept-for-30-days sentence, so this exact
    // text appears only when keep is true.
    EXPECT_EQ(services.happened("confirm This run would remove 1 entry in D:\\bak. What it removes or overwrites is "
                                "kept for 30 days in D:\\bak\\.mirt-versions. Continue?"),
              keep);
  }
}

TEST_F(BackupActionTest, ARefusedPairUnlocksTheFoldersToo) {
  // The refusal comes after lock_folders(true), so the unlock at the end of run must still happen.
  s.to = s.from;
  EXPECT_EQ(action.run(), BackupOutcome::kRefused);
  EXPECT_EQ(s.locks, (std::vector<std::string>{"lock", "unlock"}));
  EXPECT_FALSE(s.locked);
}

// --- Folders the script could not carry exactly -----------------------------

struct RefusedFolder {
  const char* name;
  const char* from;
  const char* to;
  const char* message_start;
};

class FolderRefusal : public ::testing::TestWithParam<RefusedFolder> {};

TEST_P(FolderRefusal, ComesBeforeAnythingIsCreatedOrStarted) {
  const RefusedFolder& c = GetParam();
  FakeBackupServices s;
  s.files.files.insert(kScriptBesideProgram);
  s.from = c.from;
  s.to = c.to;
  // Only this one name fails the code-page check; the other cases are refused for a drive letter
  // with no backslash after it.
  s.not_in_console_code_page = {"D:\\caf\xe9\\new"};
  BackupAction action(s);
  EXPECT_EQ(action.run(), BackupOutcome::kFolderRefused);
  const auto t = s.timeline();
  ASSERT_EQ(t.size(), 1u) << "nothing created, no flag touched, nothing started";
  EXPECT_EQ(t[0].rfind(std::string("message ") + c.message_start, 0), 0u) << t[0];
  EXPECT_FALSE(action.busy());
}

// gtest finds this PrintTo by argument-dependent lookup and prints a case as "from -> to" in
// failure output.
void PrintTo(const RefusedFolder& c, std::ostream* os) { *os << c.from << " -> " << c.to; }

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderRefusal,
    ::testing::Values(RefusedFolder{"BareDriveDestination", "C:\\src", "D:", "D: without a backslash"},
                      RefusedFolder{"BareDriveSource", "c:", "D:\\bak", "c: without a backslash"},
                      RefusedFolder{"DriveRelativeDestination", "C:\\src", "D:new\\bak", "D: without a backslash"},
                      RefusedFolder{"OutsideTheConsoleCodePage", "C:\\src", "D:\\caf\xe9\\new",
                                    "The folder name \"D:\\caf\xe9\\new\" holds characters"}),
    [](const ::testing::TestParamInfo<RefusedFolder>& param) { return param.param.name; });

TEST_F(BackupActionTest, ADriveRootWithItsBackslashIsNoBareDrive) {
  s.to = "D:\\";
  s.files.directories.insert("D:\\");
  flag_after(0);
  EXPECT_EQ(action.run(), BackupOutcome::kCompleted);
}

TEST_F(BackupActionTest, AScriptInAFolderWithAPercentIsNotStarted) {
  s.program_dir = "C:\\tools %x%";
  // Only this script exists; it is found beside the program and then refused for the percent sign,
  // before any cursor or flag change.
  s.files.files = {"C:\\tools %x%\\backup.bat"};
  EXPECT_EQ(action.run(), BackupOutcome::kLauncherNotStarted);
  const auto t = s.timeline();
  ASSERT_EQ(t.size(), 1u) << "no cursor, no flag, nothing started";
  EXPECT_EQ(t[0].rfind("message Cannot start the launcher script C:\\tools %x%\\backup.bat: ", 0), 0u) << t[0];
}

// --- Both folders must exist and differ -------------------------------------

TEST_F(BackupActionTest, EqualTextsAreRefusedFirst) {
  // The destination already exists, so creating it records nothing; the equal texts stop the
  // action before the launcher is looked for.
  s.to = s.from;
  EXPECT_EQ(action.run(), BackupOutcome::kRefused);
  EXPECT_EQ(s.timeline(), (std::vector<std::string>{"message Error set path"}))
      << "no flag file touched, no cursor change, nothing started";
  EXPECT_FALSE(action.busy());
}

TEST_F(BackupActionTest, TheSameDirectoryInAnotherLetterCasePasses) {
  s.to = "c:\\SRC";
  // from == to compares texts exactly, so C:\src and c:\SRC count as different and the run goes
  // on.
  s.files.directories.insert("c:\\SRC");  // the file system ignores case
  flag_after(0);
  EXPECT_EQ(action.run(), BackupOutcome::kCompleted);
}

TEST_F(BackupActionTest, AMissingSourceIsRefusedBeforeTheDestinationIsLookedAt) {
  s.from = "C:\\missing";
  EXPECT_EQ(action.run(), BackupOutcome::kRefused);
  EXPECT_TRUE(s.happened("message Error set path"));
  const auto& q = s.files.queries;
  // queries records each existence check. The last one being the source's shows that
  // directory_exists(to) was never called, because || stops at the first failing test.
  EXPECT_EQ(q.back(), "dir? C:\\missing") << "the third check was not made";
}

TEST_F(BackupActionTest, AMissingDestinationIsRefused) {
  s.to = "Q:\\";  // a drive root is not created and is no directory here
  EXPECT_EQ(action.run(), BackupOutcome::kRefused);
  ASSERT_FALSE(s.files.queries.empty());
  EXPECT_EQ(s.files.queries.back(), "dir? Q:\\");
}

TEST_F(BackupActionTest, AnEmptyDestinationCreatesNothingAndIsRefused) {
  s.to = "";
  // An empty destination skips create_with_parents, so nothing is created, and it then fails the
  // existence check.
  EXPECT_EQ(action.run(), BackupOutcome::kRefused);
  EXPECT_EQ(s.count_prefix("fs mkdir"), 0);
}

// --- The destination is created with its parents (paths_test.cpp) ----------

TEST_F(BackupActionTest, AnAbsoluteDestinationIsCreatedWithItsParentsAndStaysWhenRefused) {
  s.from = "C:\\missing";
  s.to = "E:\\new\\deeper\\bak";
  // The destination is created before the source is checked, so all three levels stay even though
  // the missing source refuses the run.
  EXPECT_EQ(action.run(), BackupOutcome::kRefused);
  const auto t = s.timeline();
  EXPECT_EQ(
      std::vector<std::string>(t.begin(), t.begin() + 3),
      (std::vector<std::string>{"fs mkdir E:\\new", "fs mkdir E:\\new\\deeper", "fs mkdir E:\\new\\deeper\\bak"}));
  EXPECT_TRUE(s.files.directory_exists("E:\\new\\deeper\\bak"));
}

TEST_F(BackupActionTest, ALeadingBackslashDestinationIsCreatedWithItsParents) {
  // A path from the current drive's root, with no drive letter, is still created level by level.
  s.to = "\\new\\bak";
  flag_after(0);
  EXPECT_EQ(action.run(), BackupOutcome::kCompleted);
  EXPECT_TRUE(s.happened("fs mkdir \\new"));
  EXPECT_TRUE(s.happened("fs mkdir \\new\\bak"));
}

TEST_F(BackupActionTest, ATrailingBackslashIsDropped) {
  s.to = "E:\\new\\";
  // The fake is told the name with its backslash exists; the mkdir it records is the name without
  // it.
  s.files.directories.insert("E:\\new\\");
  flag_after(0);
  action.run();
  EXPECT_TRUE(s.happened("fs mkdir E:\\new"));
}

TEST_F(BackupActionTest, ARelativeMissingFirstComponentShowsUnableToCreateAndStopsThere) {
  // A relative path whose first component is missing cannot be created, so the action stops before
  // any check or start.
  s.to = "backup\\today";
  EXPECT_EQ(action.run(), BackupOutcome::kCannotCreate);
  EXPECT_EQ(s.timeline(), (std::vector<std::string>{"error Unable to create directory"}))
      << "nothing created, no check, nothing started";
  // The error box adds the full stop to the message.
  EXPECT_EQ(error_box_text("Unable to create directory"), "Unable to create directory.");
  EXPECT_FALSE(action.busy());
  // Backup works again afterwards.
  s.to = "D:\\bak";
  flag_after(0);
  EXPECT_EQ(action.run(), BackupOutcome::kCompleted);
}

TEST_F(BackupActionTest, ABareMissingNameOfTwoCharactersEndsInErrorSetPath) {
  // A bare two-character name creates nothing, but it still reaches the existence check, which
  // fails it.
  s.to = "bk";
  EXPECT_EQ(action.run(), BackupOutcome::kRefused);
  EXPECT_EQ(s.count_prefix("fs mkdir"), 0);
  EXPECT_TRUE(s.happened("message Error set path"));
}

// --- The busy flag -----------------------------------------------------------

TEST_F(BackupActionTest, ASecondPressDuringARunDoesNothing) {
  BackupOutcome second = BackupOutcome::kCompleted;
  // on_tick runs inside process_messages, as a queued press would. The nested run returns
  // kAlreadyBusy at once, so only one start and one flag write are recorded.
  s.on_tick = [&] {
    if (s.polls == 2) second = action.run();
    if (s.polls >= 4) s.files.files.insert("__flag1");
  };
  EXPECT_EQ(action.run(), BackupOutcome::kCompleted);
  EXPECT_EQ(second, BackupOutcome::kAlreadyBusy);
  EXPECT_EQ(s.count_prefix("start "), 1);
  EXPECT_EQ(s.count_prefix("fs write __flag0"), 1);
}

TEST_F(BackupActionTest, PressesQueuedDuringTheFirstPauseFindTheActionBusy) {
  // A run shorter than the first pause: the flag is there when the pause
  // ends, so the wait loop never pumps; the presses that waited in the queue
  // are handled before the action is idle again.
  std::vector<BackupOutcome> queued;
  bool paused = false;
  // on_sleep arms the tick at the first pause, so the pump after the hourglass, which comes before
  // any sleep, presses nothing.
  s.on_tick = [&] {
    if (!paused) return;
    queued.push_back(action.run());
    queued.push_back(action.run());
  };
  // The flag is already there and cannot be deleted, so the loop never runs. The only pump after
  // the pause is run's own final one, and that pump handles the two queued presses.
  s.files.files.insert("__flag1");
  s.files.undeletable.insert("__flag1");
  const auto sleep = [&] { paused = true; };
  s.on_sleep = sleep;
  EXPECT_EQ(action.run(), BackupOutcome::kCompleted);
  EXPECT_EQ(queued, (std::vector<BackupOutcome>{BackupOutcome::kAlreadyBusy, BackupOutcome::kAlreadyBusy}));
  EXPECT_EQ(s.count_prefix("start "), 1);
  EXPECT_FALSE(action.busy());
}

TEST_F(BackupActionTest, APressAfterTheRunStartsANewRun) {
  flag_after(1);
  action.run();
  // Resetting polls lets the second run wait for its flag as the first did.
  s.polls = 0;
  EXPECT_EQ(action.run(), BackupOutcome::kCompleted);
  EXPECT_EQ(s.count_prefix("start "), 2);
}

TEST_F(BackupActionTest, BusyWhileWaiting) {
  bool busy_during_wait = false;
  s.on_tick = [&] {
    busy_during_wait = action.busy();
    s.files.files.insert("__flag1");
  };
  action.run();
  EXPECT_TRUE(busy_during_wait);
  EXPECT_FALSE(action.busy());
}

// --- The preview and the question before a run ---------------------------------

TEST_F(BackupActionTest, AnOrdinaryRunAsksNothing) {
  flag_after(0);
  // The default preview removes and overwrites nothing, and the pair is the last backup, so no
  // question is asked.
  EXPECT_EQ(action.run(), BackupOutcome::kCompleted);
  EXPECT_EQ(s.count_prefix("confirm "), 0);
}

TEST_F(BackupActionTest, ARunThatWouldOverwriteNewerFilesIsAskedAboutAndNoStartsNothing) {
  // Overwriting 37 newer files asks even for the last backup's pair. The text says 0 entries
  // removed because the output lists no rm lines, while 1,204 of 1,530 comes from the summary,
  // printed with thousands separators.
  s.preview.output =
      "preview: copy 40 files (400 bytes), remove 1204 of 1530 entries, overwrite 37 newer "
      "files\r\n";
  EXPECT_EQ(action.run(), BackupOutcome::kDeclined);
  const auto t = s.timeline();
  ASSERT_EQ(t.size(), 2u) << "no cursor, no flag, nothing started";
  EXPECT_EQ(t[1],
            "confirm This run would remove 0 entries and overwrite 37 newer files in D:\\bak. "
            "With what the removed folders hold, 1,204 of its 1,530 entries go. What it removes or overwrites is kept "
            "for 30 days in D:\\bak\\.mirt-versions. Continue?");
  EXPECT_FALSE(action.busy());
  // "Not started." follows because the preview ran but the script was never started.
  EXPECT_EQ(s.statuses, (std::vector<std::string>{"Checking what this run would do...", "Not started."}));
}

TEST_F(BackupActionTest, YesGoesOnWithTheRun) {
  // Removing 6 of 10 entries is more than half the destination, so the question is asked.
  s.preview.output = "preview: copy 0 files (0 bytes), remove 6 of 10 entries, overwrite 0 newer files\r\n";
  s.answer_yes = true;
  flag_after(0);
  EXPECT_EQ(action.run(), BackupOutcome::kCompleted);
  EXPECT_EQ(s.count_prefix("confirm "), 1);
  EXPECT_EQ(s.count_prefix("start "), 1);
}

struct QuestionCase {
  const char* name;
  DirectoryPair last_backup;
  const char* summary;  // the preview's last line
  bool asks;
};

// The default pair is C:\src -> D:\bak; the preview removes one entry of ten.
TEST_F(BackupActionTest, ARestoreOrAFirstRunIntoEntriesAsksAtAnyLoss) {
  // Every asked case leaves answer_yes false, so a question ends the run as kDeclined. The restore
  // written in other letters, with a trailing backslash, still counts as a restore of the last
  // backup; a restore that only copies loses nothing and asks nothing.
  const char* one_of_ten = "preview: copy 0 files (0 bytes), remove 1 of 10 entries, overwrite 0 newer files";
  const char* copies_only = "preview: copy 3 files (30 bytes), remove 0 of 10 entries, overwrite 0 newer files";
  const QuestionCase cases[] = {
      {"the same backup again", {"C:\\src", "D:\\bak"}, one_of_ten, false},
      {"a restore of the last backup", {"D:\\bak", "C:\\src"}, one_of_ten, true},
      {"a restore in other letters", {"d:\\BAK\\", "c:\\src"}, one_of_ten, true},
      {"the first run of all into entries", {}, one_of_ten, true},
      {"the first run of this pair", {"C:\\src", "E:\\old"}, one_of_ten, true},
      {"a restore that only copies over older files", {"D:\\bak", "C:\\src"}, copies_only, false},
  };
  for (const QuestionCase& c : cases) {
    FakeBackupServices services;
    services.files.files.insert(kScriptBesideProgram);
    // The single rm file line is the plan's one removal: it is both the count in the question and
    // the only listed line, trailing space included.
    services.preview.output = std::string("rm file: D:\\bak\\new.txt \r\n") + c.summary + "\r\n";
    services.on_tick = [&services] { services.files.files.insert("__flag1"); };
    BackupAction fresh(services);
    fresh.set_last_backup(c.last_backup);
    const BackupOutcome outcome = fresh.run();
    EXPECT_EQ(services.count_prefix("confirm "), c.asks ? 1 : 0) << c.name;
    if (c.asks) {
      EXPECT_EQ(outcome, BackupOutcome::kDeclined) << c.name << ": No starts nothing";
      EXPECT_EQ(services.count_prefix("start "), 0) << c.name;
      EXPECT_TRUE(
          services.happened("confirm This run would remove 1 entry in D:\\bak. What it removes or overwrites is kept "
                            "for 30 days in D:\\bak\\.mirt-versions. Continue?"))
          << c.name;
      EXPECT_EQ(services.asked_lines, std::vector<std::string>{"rm file: D:\\bak\\new.txt "}) << c.name;
    }
  }
}

TEST_F(BackupActionTest, TheQuestionListsWhatWouldBeRemovedThenWhatWouldBeCopied) {
  action.set_last_backup({"D:\\bak", "C:\\src"});  // this run restores it
  s.preview.output =
      "C:\\src\\a -> D:\\bak\\a\r\nrm dir: D:\\bak\\new \r\nrm file: D:\\bak\\n.txt \r\n"
      "preview: copy 1 files (1 bytes), remove 5 of 676 entries, overwrite 1 newer files\r\n";
  EXPECT_EQ(action.run(), BackupOutcome::kDeclined);
  EXPECT_TRUE(
      s.happened("confirm This run would remove 2 entries and overwrite 1 newer file in "
                 "D:\\bak. With what the removed folders hold, 5 of its 676 entries go. "
                 "What it removes or overwrites is kept for 30 days in D:\\bak\\.mirt-versions. Continue?"));
  // Removal lines are listed before copy lines even though the copy came first in the output; rm
  // dir and rm file make the 2 removals.
  EXPECT_EQ(s.asked_lines, (std::vector<std::string>{"rm dir: D:\\bak\\new ", "rm file: D:\\bak\\n.txt ",
                                                     "C:\\src\\a -> D:\\bak\\a"}));
  EXPECT_EQ(action.last_backup(), (DirectoryPair{"D:\\bak", "C:\\src"})) << "nothing was run";
}

TEST_F(BackupActionTest, ACompletedRunIsTheLastBackupUnlessItRestoredIt) {
  // Each call resets polls and, from the first poll, writes a log whose last line carries the
  // engine's exit status, after any text in `said`, then makes __flag1.
  const auto run_with_status = [this](BackupAction& a, const char* status, std::string said = "") {
    s.polls = 0;
    s.on_tick = [this, status, said] {
      if (s.polls >= 1) {
        s.files.files.insert("__output.txt");
        s.files.contents["__output.txt"] = said + "mirt exit status " + status + "\r\n";
        s.files.files.insert("__flag1");
      }
    };
    return a.run();
  };
  // Yes is needed because the restore and the new pair into E:\new ask at any loss.
  s.answer_yes = true;
  BackupAction fresh(s);
  EXPECT_EQ(run_with_status(fresh, "0"), BackupOutcome::kCompleted);
  EXPECT_EQ(fresh.last_backup(), (DirectoryPair{"C:\\src", "D:\\bak"}));
  // Swapping the folders makes the next run a restore of the last backup, which leaves last_backup
  // as it was.
  std::swap(s.from, s.to);
  EXPECT_EQ(run_with_status(fresh, "0"), BackupOutcome::kCompleted);
  EXPECT_EQ(fresh.last_backup(), (DirectoryPair{"C:\\src", "D:\\bak"})) << "a restore";
  s.to = "E:\\new";
  s.from = "C:\\src";
  s.files.directories.insert("E:\\new");
  // Status 255 is neither 0 nor 1, so the engine made nothing and last_backup stays.
  EXPECT_EQ(run_with_status(fresh, "255"), BackupOutcome::kCompleted);
  EXPECT_EQ(fresh.last_backup(), (DirectoryPair{"C:\\src", "D:\\bak"})) << "refused by the engine";
  // Status 1 beside another run's line is refused, and the status line names the other run.
  EXPECT_EQ(
      run_with_status(fresh, "1",
                      "mirt: another run (process 4711) is working in E:\\new; nothing was copied or removed\r\n"),
      BackupOutcome::kCompleted);
  EXPECT_EQ(s.statuses.back(), "Not run: another run (process 4711) is working in E:\\new");
  EXPECT_EQ(fresh.last_backup(), (DirectoryPair{"C:\\src", "D:\\bak"})) << "refused beside another run";
  // Status 1 with no other run is a run with failures, and it becomes the last backup.
  EXPECT_EQ(run_with_status(fresh, "1"), BackupOutcome::kCompleted);
  EXPECT_EQ(fresh.last_backup(), (DirectoryPair{"C:\\src", "E:\\new"})) << "run with failures";
}

TEST_F(BackupActionTest, AnEmptySourceRefusedByThePreviewShowsTheEnginesWordsAndStartsNothing) {
  const std::string why =
      "mirt: from_dir C:\\src is empty and to_dir D:\\bak is not: nothing was copied or removed. "
      "A source that is not mounted or not plugged in looks empty. To empty the backup on "
      "purpose, delete what it holds by hand.";
  // The preview started, but its output holds no summary, so the message quotes the last line of
  // its standard error.
  s.preview = {true, "", 1, "", why + "\r\n"};
  EXPECT_EQ(action.run(), BackupOutcome::kPreviewFailed);
  EXPECT_EQ(s.timeline(),
            (std::vector<std::string>{
                "preview C:\\Program Files\\mirt\\mirt.exe C:\\src D:\\bak",
                "message The preview of this run was refused (mirt exit status 1): " + why + " Nothing was started."}));
}

TEST_F(BackupActionTest, APreviewThatCannotRunOrIsRefusedShowsWhyAndStartsNothing) {
  // A preview that could not start quotes its own error; a refused one quotes the exit status and
  // the last error line.
  const std::pair<PreviewRun, std::string> cases[] = {
      {{false, "CreateProcess(C:\\Program Files\\mirt\\mirt.exe): not found", 0, "", ""},
       "message Cannot preview this run: CreateProcess(C:\\Program Files\\mirt\\mirt.exe): "
       "not found"},
      {{true, "", 255, "", "mirt: Z:\\a and Z:\\a\\b: one directory lies inside the other\r\n"},
       "message The preview of this run was refused (mirt exit status 255): mirt: Z:\\a and "
       "Z:\\a\\b: one directory lies inside the other Nothing was started."},
  };
  for (const auto& [preview, message] : cases) {
    FakeBackupServices services;
    services.files.files.insert(kScriptBesideProgram);
    services.preview = preview;
    BackupAction fresh(services);
    EXPECT_EQ(fresh.run(), BackupOutcome::kPreviewFailed);
    const auto t = services.timeline();
    ASSERT_EQ(t.size(), 2u) << "the preview and the message, nothing else";
    EXPECT_EQ(t[1], message);
  }
}

// --- Progress and outcome ---------------------------------------------------------

TEST_F(BackupActionTest, TheProgressFollowsTheLogAndTheStatusLineSaysHowTheRunEnded) {
  const std::string lines[] = {"Z:\\s\\a -> Z:\\d\\a\r\n", "1 File(s) copied\r\nZ:\\s\\b -> Z:\\d\\b\r\n",
                               "rm file: Z:\\d\\x \r\nZ:\\s\\c -> Z:\\d\\c\r\n", "mirt exit status 0\r\n"};
  s.files.files.insert("__output.txt");
  // This stale log is deleted before the start, so its copy line never counts toward progress.
  s.files.contents["__output.txt"] = "a stale log -> of the last run\r\n";
  // Polls 1 to 4 each append one chunk. Only the three "->" lines raise the copied count, and the
  // "1 File(s) copied" line does not. The flag comes with the exit status at poll 4.
  s.on_tick = [&] {
    if (s.polls == 0) return;
    if (s.polls <= 4) {
      s.files.files.insert("__output.txt");
      s.files.contents["__output.txt"] += lines[s.polls - 1];
    }
    if (s.polls == 4) s.files.files.insert("__flag1");
  };
  EXPECT_EQ(action.run(), BackupOutcome::kCompleted);
  // "0/3" is shown at the start, with 3 taken from the preview's summary; one value follows each
  // poll, and "hidden" comes after the wait.
  EXPECT_EQ(s.progress, (std::vector<std::string>{"0/3", "1/3", "2/3", "3/3", "3/3", "hidden"}));
  ASSERT_FALSE(s.statuses.empty());
  // statuses[0] is the "Checking" line from the preview.
  EXPECT_EQ(s.statuses[1], "Copying: 0 of 3 files");
  EXPECT_EQ(s.statuses.back(), "Finished 14:02: 3 files copied, 1 entry removed");
}

TEST_F(BackupActionTest, EachStartedRunIsAddedToTheHistoryWithItsFoldersLogAndOutcome) {
  const std::string log =
      "C:\\src\\a -> D:\\bak\\a\r\nmirt: copied 1 files (5 bytes), removed 0 entries, 0 failed, "
      "in 0.1 s\r\nmirt exit status 0\r\n";
  // The earlier entry stays; the new one is appended as a header with date, time and pair, then
  // the log, then a footer with the outcome.
  const std::string earlier = "==== run 2026-12-16 09:00: C:\\src -> D:\\bak\r\nold\r\n==== old\r\n";
  s.files.files.insert("__history.txt");
  s.files.contents["__history.txt"] = earlier;
  s.on_tick = [&] {
    if (s.polls < 1) return;
    s.files.files.insert("__output.txt");
    s.files.contents["__output.txt"] = log;
    s.files.files.insert("__flag1");
  };
  EXPECT_EQ(action.run(), BackupOutcome::kCompleted);
  EXPECT_EQ(s.files.contents["__output.txt"], log) << "the last run's log stays as the script wrote it";
  EXPECT_EQ(s.files.contents["__history.txt"], earlier + "==== run 2026-12-17 14:02: C:\\src -> D:\\bak\r\n" + log +
                                                   "==== Finished 14:02: 1 file copied, 0 entries removed\r\n");
  EXPECT_EQ(s.statuses.back(), "Finished 14:02: 1 file copied, 0 entries removed");

  // A history that cannot be written is said on the status line.
  s.files.unwritable.insert("__history.txt");
  s.files.files.erase("__flag1");
  s.polls = 0;
  EXPECT_EQ(action.run(), BackupOutcome::kCompleted);
  EXPECT_EQ(s.statuses.back(),
            "Finished 14:02: 1 file copied, 0 entries removed (__history.txt not written: File access denied)");
}

// --- Failures ------------------------------------------------------------------

TEST_F(BackupActionTest, AFailedFlagWriteShowsItsIoErrorAndStartsNothing) {
  s.files.unwritable.insert("__flag0");
  EXPECT_EQ(action.run(), BackupOutcome::kFlagWriteFailed);
  const auto t = s.timeline();
  // The timeline is compared from its second event onward, skipping the preview. The arrow comes
  // back because the hourglass had been set.
  EXPECT_EQ(std::vector<std::string>(t.begin() + 1, t.end()),
            (std::vector<std::string>{"hourglass", "pump", "fs rm __flag1", "fs rm __output.txt", "fs write __flag0",
                                      "error File access denied", "arrow"}));
  EXPECT_FALSE(action.busy());
  EXPECT_EQ(s.statuses.back(), "Not started.");
}

TEST_F(BackupActionTest, AMissingLauncherEndsInAMessageInsteadOfAWaitWithoutEnd) {
  // No script beside the program or in the current directory, and none on the search path, so the
  // action stops before any cursor change.
  s.files.files.clear();
  EXPECT_EQ(action.run(), BackupOutcome::kLauncherNotStarted);
  const auto t = s.timeline();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].rfind("message Cannot start the launcher script backup.bat", 0), 0u) << t[0];
  EXPECT_FALSE(action.busy());
}

TEST_F(BackupActionTest, AFailedStartEndsInAMessageAndRestoresTheArrow) {
  s.start_fails = true;
  EXPECT_EQ(action.run(), BackupOutcome::kLauncherNotStarted);
  const auto t = s.timeline();
  // The message is followed only by the arrow: the hourglass was set before the start failed.
  EXPECT_EQ(t[t.size() - 2], "message Cannot start the launcher script: CreateProcess(x): not found");
  EXPECT_EQ(t.back(), "arrow");
  EXPECT_FALSE(action.busy());
}

TEST_F(BackupActionTest, AScriptThatEndedWithoutTheFlagEndsTheWaitAfterTheGracePeriod) {
  // At poll 3 the waited time becomes 100 ms and each later poll adds 100. It first exceeds the
  // 2000 ms grace at poll 23, which is 3 + 2000 / 100.
  s.on_tick = [&] {
    if (s.polls == 3) s.script_ended = true;
  };
  EXPECT_EQ(action.run(), BackupOutcome::kEndedWithoutFlag);
  // Ended during the third poll; then a little more than the grace period.
  EXPECT_EQ(s.polls, 3 + static_cast<int>(kNoFlagGraceMs / kPollPauseMs));
  const auto t = s.timeline();
  // After the message come run's own pump, the history write and the arrow.
  EXPECT_EQ(t[t.size() - 4], "message The run ended without its completion flag __flag1. See the log with View Log.");
  EXPECT_EQ(t[t.size() - 2], "fs write __history.txt") << "a run that ended without its flag is recorded too";
  EXPECT_EQ(t.back(), "arrow");
}

TEST_F(BackupActionTest, AFlagThatComesJustAfterTheScriptEndedStillCompletesTheRun) {
  s.on_tick = [&] {
    // The script ends at poll 1 and the flag comes at poll 5: only 500 ms past the end, well
    // inside the grace period.
    if (s.polls == 1) s.script_ended = true;
    if (s.polls == 5) s.files.files.insert("__flag1");
  };
  EXPECT_EQ(action.run(), BackupOutcome::kCompleted);
}

// --- Finding the launcher -----------------------------------------------------

TEST_F(BackupActionTest, TheLauncherBesideTheProgramComesFirst) {
  // A script in the current directory too does not matter; the program's own directory is searched
  // first.
  s.files.files.insert("C:\\work\\backup.bat");
  EXPECT_EQ(locate_launcher(s), kScriptBesideProgram);
}

TEST_F(BackupActionTest, ThenTheCurrentDirectoryThenTheSearchPath) {
  s.files.files = {"C:\\work\\backup.bat"};
  EXPECT_EQ(locate_launcher(s), "C:\\work\\backup.bat");
  s.files.files.clear();
  s.on_search_path = "C:\\Windows\\backup.bat";
  EXPECT_EQ(locate_launcher(s), "C:\\Windows\\backup.bat");
  s.on_search_path.reset();
  // Nowhere found, and the search path gives nothing: std::nullopt.
  EXPECT_EQ(locate_launcher(s), std::nullopt);
}

}  // namespace
}  // namespace mirtgui
