// End-to-end scenarios of the Backup action: the Backup button, backup.bat
// and, in backup-real, the real engine. The program directory holds
// mirtGUI.exe, backup.bat and a mirt.exe (the real one, or
// mirt_args_double.exe, which prints its arguments, can be told to take its
// time, and exits with 3).

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <vector>

#include "driver_support.h"
#include "platform/win32/process_start.h"
#include "platform/win32/text.h"
#include "support/ansi_path.h"
#include "support/temp_tree.h"
#include "support/tree_table.h"

using namespace e2e;
using mirt::test::ansi_path;
using mirt::test::kDirectoryEntry;
using mirt::test::make_tree;
using mirt::test::read_file;
using mirt::test::read_tree;
using mirt::test::TreeTable;
using mirt::test::write_file;
using mirt::win32::to_utf8;

namespace {

enum {
  kButton1 = 1001, kEditFrom = 1002, kEditTo = 1003, kButton2 = 1004, kCmdBackup = 1005, kButton3 = 1006,
  kCheckKeep = 1008, kProgressBar1 = 1104, kLabel3 = 1105,
  kQuestionList = 201,  // the list of the question before a run
};
constexpr char kFlag0Text[] = "this is flag of end execute extern. prog\r\n";

std::string cwd_file(const std::string& name) { return join(g_cwd, name); }

bool nothing_at(const std::string& path) { return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES; }

bool is_directory(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

ULONGLONG write_time(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) |
         data.ftLastWriteTime.dwLowDateTime;
}

void set_fields(const Gui& gui, const std::string& from, const std::string& to) {
  set_text(control(gui.form, kEditFrom), from);
  set_text(control(gui.form, kEditTo), to);
}

std::string status_line(const Gui& gui) { return text_of(control(gui.form, kLabel3)); }

// Presses Backup with fields that the checks refuse and expects the
// "Error set path" box: the proof that the action is idle again.
void expect_error_set_path(const Gui& gui, const char* why) {
  click(control(gui.form, kCmdBackup));
  HWND box = wait_for_box(gui, "Message", 5000);
  E2E_CHECK(box != nullptr, "no \"Error set path\" box (%s)", why);
  if (box == nullptr) {
    for (HWND other : windows_of(gui.process.dwProcessId, "#32770")) {
      note("instead: \"%s\": %s", text_of(other).c_str(), box_text(other).c_str());
    }
    return;
  }
  E2E_CHECK(box_text(box) == "Error set path", "box text \"%s\" (%s)", box_text(box).c_str(), why);
  E2E_CHECK(GetDlgItem(box, IDOK) != nullptr, "no OK button (%s)", why);
  E2E_CHECK(!box_has_icon(box), "the box shows an icon (%s)", why);
  press_ok(box);
}

// Fills both fields and presses Backup.
void press_backup(const Gui& gui, const std::string& from, const std::string& to) {
  set_fields(gui, from, to);
  click(control(gui.form, kCmdBackup));
}

// The action has returned to idle: a new press runs its checks again and
// refuses two equal texts. A press before the window has noticed the end of
// a run is one during the run: the status line tells when it has.
void expect_idle_again(const Gui& gui, const std::string& dir, const char* why) {
  E2E_CHECK(wait_for(
                [&] {
                  const std::string text = status_line(gui);
                  return text.rfind("Copying:", 0) != 0 && text.rfind("Checking", 0) != 0;
                },
                20000),
            "the run does not end (%s)", why);
  set_fields(gui, dir, dir);
  expect_error_set_path(gui, why);
}

bool wait_for_flag1(DWORD timeout_ms) {
  const std::string flag = cwd_file("__flag1");
  return wait_for([&] { return file_exists(flag); }, timeout_ms);
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The status line says how the run ended, within `timeout_ms`.
bool wait_for_outcome(const Gui& gui, const std::string& start, const std::string& end,
                      DWORD timeout_ms) {
  return wait_for(
      [&] {
        const std::string text = status_line(gui);
        return text.rfind(start, 0) == 0 && ends_with(text, end);
      },
      timeout_ms);
}

// What a run removes or replaces goes to the versions folder at the
// destination's root, into a folder of the run named by when it started.
constexpr char kVersions[] = ".mirt-versions";

// The question's sentence, before "Continue?", while the keep box is ticked.
std::string kept_note(const std::string& destination) {
  const std::string folder = ends_with(destination, "\\") ? destination : destination + "\\";
  return " What it removes or overwrites is kept for 30 days in " + folder + kVersions + ".";
}

// The tree at `root` as a run mirrors it: without the versions folder at its root.
TreeTable outside_versions(const std::string& root) {
  TreeTable tree = read_tree(ansi_path(root));
  std::erase_if(tree, [](const auto& entry) { return *entry.first.begin() == kVersions; });
  return tree;
}

// A run folder's name: "2026-12-17 18-30-05".
bool is_run_folder_name(const std::string& name) {
  static constexpr char kShape[] = "dddd-dd-dd dd-dd-dd";
  if (name.size() != sizeof kShape - 1) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (kShape[i] == 'd' ? (name[i] < '0' || name[i] > '9') : name[i] != kShape[i]) return false;
  }
  return true;
}

// What the one run folder in the versions folder at `root` holds, its name
// in `name`; a failure when the versions folder holds anything else.
TreeTable kept_by_the_run(const std::string& root, std::string& name) {
  const std::filesystem::path versions = ansi_path(root) / kVersions;
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(versions, error)) {
    names.push_back(entry.path().filename().string());
  }
  E2E_CHECK(names.size() == 1 && is_run_folder_name(names.front()), "%s\\%s holds %zu entries, the first \"%s\"",
            root.c_str(), kVersions, names.size(), names.empty() ? "" : names.front().c_str());
  name = names.empty() ? "" : names.front();
  return names.empty() ? TreeTable{} : read_tree(versions / name);
}

// The end of a removal line of the run that kept into the run folder `name`.
std::string kept_in(const std::string& name) { return " (kept in " + std::string(kVersions) + "\\" + name + ")"; }

// The hourglass shows over the window's background (the pointer is put
// there before the run) and the arrow comes back after it.
HCURSOR cursor_now() {
  CURSORINFO info = {};
  info.cbSize = sizeof info;
  GetCursorInfo(&info);
  return info.hCursor;
}

void point_at_background(HWND form) {
  POINT p = {200, 230};  // client coordinates of an empty spot on the form
  ClientToScreen(form, &p);
  SetCursorPos(p.x, p.y);
  PostMessageA(form, WM_MOUSEMOVE, 0, MAKELPARAM(200, 230));
}

// --- Scenarios ------------------------------------------------------------

void backup_launcher() {
  const std::string source = cwd_file("src dir & (x) ^y");
  const std::string destination = cwd_file("new dst\\deeper");
  CreateDirectoryA(source.c_str(), nullptr);
  write_file(ansi_path(cwd_file("__flag1")), "stale flag of an earlier run");
  SetEnvironmentVariableA("MIRT_DOUBLE_SLEEP_MS", "6000");

  Gui gui;
  if (!gui.start(g_exe, g_cwd)) return;
  set_fields(gui, source, destination);
  point_at_background(gui.form);
  Sleep(300);
  // Cursor handles differ between processes under Wine: the driver can only
  // see that the cursor over the background changes during the run and
  // comes back afterwards (the unit tests pin hourglass and arrow).
  const HCURSOR arrow = cursor_now();
  click(control(gui.form, kCmdBackup));

  note("the run starts: stale flag gone, __flag0 written, destination created");
  E2E_CHECK(wait_for([&] { return !file_exists(cwd_file("__flag1")); }, 3000),
            "the stale __flag1 was not deleted");
  const auto flag0 = [] { return read_file(ansi_path(cwd_file("__flag0"))); };
  E2E_CHECK(wait_for([&] { return flag0() == kFlag0Text; }, 3000), "__flag0 holds \"%s\"",
            flag0().c_str());
  E2E_CHECK(is_directory(destination), "the destination was not created with its parents");
  Sleep(300);
  E2E_CHECK(cursor_now() != arrow, "the cursor over the background did not change");

  note("a second press during the run does nothing");
  const ULONGLONG flag0_time = write_time(cwd_file("__flag0"));
  Sleep(2500);  // past the first pause: the window answers again
  click(control(gui.form, kCmdBackup));
  Sleep(700);
  E2E_CHECK(write_time(cwd_file("__flag0")) == flag0_time, "a second run wrote __flag0 again");
  E2E_CHECK(windows_of(gui.process.dwProcessId, "#32770").empty(), "a box opened");

  note("the script ends: __flag1 appears, the log holds the engine's lines and status");
  E2E_CHECK(wait_for_flag1(20000), "no __flag1");
  const std::string log = read_file(ansi_path(cwd_file("__output.txt")));
  E2E_CHECK(log.find("arg 1: " + source + "\r\n") != std::string::npos,
            "source not intact in the log:\n%s", log.c_str());
  E2E_CHECK(log.find("arg 2: " + destination + "\r\n") != std::string::npos,
            "destination not intact in the log:\n%s", log.c_str());
  E2E_CHECK(log.find("arg 3: restore\r\n") != std::string::npos, "not restore mode:\n%s",
            log.c_str());
  E2E_CHECK(log.find("arg 4") == std::string::npos, "more than three arguments:\n%s",
            log.c_str());
  E2E_CHECK(log.find("mirt exit status 3") != std::string::npos, "no exit status:\n%s",
            log.c_str());
  E2E_CHECK(read_file(ansi_path(cwd_file("__flag1"))) == kFlag0Text,
            "__flag1 is not a copy of __flag0");

  note("the arrow comes back and the action is idle");
  E2E_CHECK(wait_for([&] { return cursor_now() == arrow; }, 2000), "the hourglass stays");
  expect_idle_again(gui, source, "equal texts after a run");
  E2E_CHECK(gui.close_and_wait() == 0, "exit status");
}

void backup_trailing_backslash() {
  // The picker gives "D:\" for a drive: such a path reaches the engine with
  // its backslash, not as an escaped quote.
  const std::string source = cwd_file("src") + "\\", destination = cwd_file("dst & (y)") + "\\";
  CreateDirectoryA(source.c_str(), nullptr);
  CreateDirectoryA(destination.c_str(), nullptr);
  Gui gui;
  if (!gui.start(g_exe, g_cwd)) return;
  press_backup(gui, source, destination);
  E2E_CHECK(wait_for_flag1(20000), "no __flag1");
  const std::string log = read_file(ansi_path(cwd_file("__output.txt")));
  E2E_CHECK(log.find("arg 1: " + source + "\r\n") != std::string::npos,
            "source not intact in the log:\n%s", log.c_str());
  E2E_CHECK(log.find("arg 2: " + destination + "\r\n") != std::string::npos,
            "destination not intact in the log:\n%s", log.c_str());
  E2E_CHECK(log.find("arg 3: restore\r\n") != std::string::npos, "not restore mode:\n%s",
            log.c_str());
  E2E_CHECK(gui.close_and_wait() == 0, "exit status");
}

void backup_refused() {
  const std::string source = cwd_file("src");
  CreateDirectoryA(source.c_str(), nullptr);
  Gui gui;
  if (!gui.start(g_exe, g_cwd)) return;

  note("equal texts");
  expect_idle_again(gui, source, "equal texts");

  note("a missing source; the absolute destination is created all the same");
  set_fields(gui, cwd_file("missing"), cwd_file("made\\anyway"));
  expect_error_set_path(gui, "missing source");
  E2E_CHECK(is_directory(cwd_file("made\\anyway")), "the destination was not created");

  note("an empty destination");
  set_fields(gui, source, "");
  expect_error_set_path(gui, "empty destination");

  note("a bare destination name of three or more characters that does not exist");
  set_fields(gui, source, "newdir");
  click(control(gui.form, kCmdBackup));
  HWND box = wait_for_box(gui, "mirtgui", 5000);
  E2E_CHECK(box != nullptr, "no error box");
  if (box != nullptr) {
    E2E_CHECK(box_text(box) == "Unable to create directory.", "box text \"%s\"",
              box_text(box).c_str());
    E2E_CHECK(box_has_icon(box), "the error box has no icon");
    press_ok(box);
  }
  E2E_CHECK(!is_directory(cwd_file("newdir")), "newdir was created");

  note("a bare name of two characters: nothing created, Error set path");
  set_fields(gui, source, "nd");
  expect_error_set_path(gui, "two-character name");
  E2E_CHECK(!is_directory(cwd_file("nd")), "nd was created");

  E2E_CHECK(!file_exists(cwd_file("__flag0")), "a refused run wrote __flag0");
  E2E_CHECK(gui.close_and_wait() == 0, "exit status");
}

// A "Message" box whose text starts with `text` appears within `timeout_ms`
// and is closed with OK.
void expect_message(Gui& gui, int timeout_ms, const char* text, const char* missing) {
  HWND box = wait_for_box(gui, "Message", timeout_ms);
  E2E_CHECK(box != nullptr, "%s", missing);
  if (box == nullptr) return;
  E2E_CHECK(box_text(box).find(text) == 0, "box text \"%s\"", box_text(box).c_str());
  press_ok(box);
}

void backup_no_launcher() {
  const std::string source = cwd_file("src"), destination = cwd_file("dst");
  CreateDirectoryA(source.c_str(), nullptr);
  Gui gui;
  if (!gui.start(g_exe, g_cwd)) return;
  press_backup(gui, source, destination);
  expect_message(gui, 5000, "Cannot start the launcher script backup.bat", "no message box: the wait would never end");
  E2E_CHECK(!file_exists(cwd_file("__flag0")), "__flag0 written for a run that cannot start");
  expect_idle_again(gui, source, "after the refused start");
  E2E_CHECK(gui.close_and_wait() == 0, "exit status");
}

void backup_no_flag() {
  const std::string source = cwd_file("src"), destination = cwd_file("dst");
  CreateDirectoryA(source.c_str(), nullptr);
  Gui gui;
  if (!gui.start(g_exe, g_cwd)) return;
  press_backup(gui, source, destination);
  expect_message(gui, 15000, "The run ended without its completion flag __flag1",
                 "the wait did not end after the script ended without __flag1");
  expect_idle_again(gui, source, "after the run without flag");
  E2E_CHECK(gui.close_and_wait() == 0, "exit status");
}

void backup_close_during_run() {
  const std::string source = cwd_file("src"), destination = cwd_file("dst");
  CreateDirectoryA(source.c_str(), nullptr);
  SetEnvironmentVariableA("MIRT_DOUBLE_SLEEP_MS", "6000");
  Gui gui;
  if (!gui.start(g_exe, g_cwd)) return;
  press_backup(gui, source, destination);
  Sleep(2500);  // past the first pause
  PostMessageA(gui.form, WM_CLOSE, 0, 0);
  Sleep(700);
  E2E_CHECK(IsWindow(gui.form) && IsWindowVisible(gui.form), "the window closed during the wait");
  E2E_CHECK(gui.running(), "the program ended during the wait");
  E2E_CHECK(!file_exists(cwd_file("__flag1")), "the run had already ended: test too slow");
  E2E_CHECK(wait_for_flag1(20000), "no __flag1");
  gui.form = nullptr;  // it closes by itself now
  E2E_CHECK(gui.close_and_wait(5000) == 0, "the program did not end after the wait");
  // The stand-in engine's status 3 is no run, so no last backup either.
  E2E_CHECK(read_file(ansi_path(ini_path())) == ini_text(source, destination),
            "settings not saved:\n%s", read_file(ansi_path(ini_path())).c_str());
}

// --- The whole system -------------------------------------------------------

void backup_real() {
  const std::string source = cwd_file("My Documents & (1)");
  const std::string destination = cwd_file("Backup ^2");
  const TreeTable source_tree = {
      {"a.txt", "new a\r\n"},
      {"sub", kDirectoryEntry},
      {"sub\\b.txt", "b\r\n"},
      {"sub\\deep", kDirectoryEntry},
      {"sub\\deep\\c.txt", "c\r\n"},
      {"space name", kDirectoryEntry},
      {"space name\\d e.txt", "d\r\n"},
  };
  make_tree(ansi_path(source), source_tree);
  make_tree(ansi_path(destination), {{"a.txt", "an old a, longer\r\n"},
                                     {"stale.txt", "gone soon\r\n"},
                                     {"olddir", kDirectoryEntry},
                                     {"olddir\\x.txt", "x\r\n"}});

  Gui gui;
  if (!gui.start(g_exe, g_cwd)) return;
  press_backup(gui, source, destination);
  // The destination's a.txt is newer than the source's, and three of its
  // four entries go: the window asks first, and Yes runs the backup.
  HWND box = wait_for_box(gui, "Message", 20000);
  E2E_CHECK(box != nullptr, "no question before a run that deletes most of the destination");
  if (box != nullptr) {
    E2E_CHECK(box_text(box) == "This run would remove 2 entries and overwrite 1 newer file in " + destination +
                                   ". With what the removed folders hold, 3 of its 4 entries go." +
                                   kept_note(destination) + " Continue?",
              "box text \"%s\"", box_text(box).c_str());
    PostMessageA(box, WM_COMMAND, IDYES, 0);
  }
  E2E_CHECK(wait_for_flag1(60000), "no __flag1 within a minute");

  const TreeTable mirrored = outside_versions(destination);
  E2E_CHECK(mirrored == source_tree, "the destination does not mirror the source");
  if (mirrored != source_tree) {
    for (const auto& [rel, content] : mirrored) note("destination has %s", rel.string().c_str());
  }
  // The removed entries and the overwritten a.txt, as they were.
  std::string run;
  const TreeTable kept = kept_by_the_run(destination, run);
  E2E_CHECK(kept == (TreeTable{{"a.txt", "an old a, longer\r\n"},
                               {"stale.txt", "gone soon\r\n"},
                               {"olddir", kDirectoryEntry},
                               {"olddir\\x.txt", "x\r\n"}}),
            "the run folder %s does not hold what the run removed and replaced (%zu entries)", run.c_str(),
            kept.size());
  const std::string log = read_file(ansi_path(cwd_file("__output.txt")));
  E2E_CHECK(log.find("mirt exit status 0") != std::string::npos, "no exit status 0:\n%s",
            log.c_str());
  for (const std::string& line :
       {"rm file: " + join(destination, "stale.txt"), "rm dir: " + join(destination, "olddir")}) {
    E2E_CHECK(log.find(line + kept_in(run) + " \r\n") != std::string::npos, "the log lacks %s%s:\n%s", line.c_str(),
              kept_in(run).c_str(), log.c_str());
  }
  E2E_CHECK(wait_for_outcome(gui, "Finished ", ": 4 files copied, 3 entries removed", 5000), "status line \"%s\"",
            status_line(gui).c_str());
  expect_idle_again(gui, source, "after the run");
  E2E_CHECK(gui.close_and_wait() == 0, "exit status");
}

// Each run is added to __history.txt, which keeps the runs __output.txt no
// longer holds, drops the oldest past 1 MiB, and tells the window when it
// opens how the last run went.
void backup_history() {
  const std::string source = cwd_file("src"), destination = cwd_file("bak");
  make_tree(ansi_path(source), {{"a.txt", "aaaa\r\n"}, {"sub", kDirectoryEntry}, {"sub\\b.txt", "bb\r\n"}});
  const std::string history = cwd_file("__history.txt");
  // Two older runs of 600 KiB each: the first must go to make room.
  const std::string filler(600 * 1024, 'x');
  write_file(ansi_path(history), "==== run 2026-01-01 10:00: C:\\one -> D:\\one\r\n" + filler +
                                     "\r\n==== first old run\r\n==== run 2026-01-02 10:00: C:\\two -> "
                                     "D:\\two\r\n" + filler + "\r\n==== second old run\r\n");
  {
    Gui gui;
    if (!gui.start(g_exe, g_cwd)) return;
    E2E_CHECK(wait_for_outcome(gui, "Last run 2026-01-02: second old run", "", 5000),
              "status line at the start \"%s\"", status_line(gui).c_str());
    for (const char* run : {"first", "unchanged"}) {
      press_backup(gui, source, destination);
      E2E_CHECK(wait_for_flag1(60000), "no __flag1 (%s run)", run);
      const std::string end = std::string(run) == "first" ? ": 2 files copied, 0 entries removed"
                                                          : ": 0 files copied, 0 entries removed";
      E2E_CHECK(wait_for_outcome(gui, "Finished ", end, 10000), "status line \"%s\" (%s run)",
                status_line(gui).c_str(), run);
      DeleteFileA(cwd_file("__flag1").c_str());
    }
    E2E_CHECK(gui.close_and_wait() == 0, "exit status");
  }

  const std::string log = read_file(ansi_path(cwd_file("__output.txt")));
  E2E_CHECK(log.find(" -> ") == std::string::npos, "__output.txt is not the last run's log alone:\n%s",
            log.c_str());
  const std::string kept = read_file(ansi_path(history));
  E2E_CHECK(kept.size() <= 1024 * 1024, "the history holds %zu bytes", kept.size());
  E2E_CHECK(kept.find("first old run") == std::string::npos, "the oldest run was kept");
  E2E_CHECK(kept.rfind("==== run 2026-01-02 10:00: C:\\two -> D:\\two\r\n", 0) == 0,
            "the history does not start with the older run that fits:\n%.200s", kept.c_str());
  const std::string head = ": " + source + " -> " + destination + "\r\n";
  const std::size_t first = kept.find(head), second = kept.find(head, first + 1);
  E2E_CHECK(first != std::string::npos && second != std::string::npos, "two runs of the pair are not in the history");
  if (first == std::string::npos || second == std::string::npos) return;
  const std::string one = kept.substr(first, second - first), two = kept.substr(second);
  E2E_CHECK(one.find(join(source, "sub\\b.txt") + " -> ") != std::string::npos &&
                one.find("mirt: copied 2 files (10 bytes), removed 0 entries, 0 failed, in ") != std::string::npos &&
                one.find("\r\nmirt exit status 0\r\n==== Finished ") != std::string::npos,
            "the first run's entry:\n%s", one.c_str());
  E2E_CHECK(two.find("mirt: copied 0 files (0 bytes), removed 0 entries, 0 failed, in ") != std::string::npos &&
                ends_with(two, ": 0 files copied, 0 entries removed\r\n"),
            "the second run's entry:\n%s", two.c_str());

  // Opened again, the window says when the last run was and how it ended.
  const std::size_t date_at = kept.rfind("==== run ") + 9;
  const std::string date = kept.substr(date_at, 10);
  Gui again;
  if (!again.start(g_exe, g_cwd)) return;
  E2E_CHECK(wait_for_outcome(again, "Last run " + date + ": Finished ", ": 0 files copied, 0 entries removed", 5000),
            "status line at the start \"%s\"", status_line(again).c_str());
  E2E_CHECK(again.close_and_wait() == 0, "exit status");
}

void backup_flag_write_error() {
  const std::string source = cwd_file("src"), destination = cwd_file("dst");
  CreateDirectoryA(source.c_str(), nullptr);
  CreateDirectoryA(cwd_file("__flag0").c_str(), nullptr);  // __flag0 cannot be written
  write_file(ansi_path(cwd_file("__flag1")), "stale");
  Gui gui;
  if (!gui.start(g_exe, g_cwd)) return;
  press_backup(gui, source, destination);
  HWND box = wait_for_box(gui, "mirtgui", 5000);
  E2E_CHECK(box != nullptr, "no error box for the failed __flag0 write");
  if (box != nullptr) {
    E2E_CHECK(box_text(box) == "File access denied.", "box text \"%s\"", box_text(box).c_str());
    E2E_CHECK(box_has_icon(box), "the error box has no icon");
    press_ok(box);
  }
  E2E_CHECK(!file_exists(cwd_file("__flag1")), "__flag1 was not deleted before the write");
  Sleep(1500);
  E2E_CHECK(!file_exists(cwd_file("__output.txt")), "the script was started");
  expect_idle_again(gui, source, "after the failed write");
  E2E_CHECK(gui.close_and_wait() == 0, "exit status");
}

void backup_stale_read_only_flag() {
  // A stale __flag1 that cannot be deleted ends the new wait right after
  // the first pause, while the script still runs.
  const std::string source = cwd_file("src"), destination = cwd_file("dst");
  CreateDirectoryA(source.c_str(), nullptr);
  write_file(ansi_path(cwd_file("__flag1")), "stale");
  SetFileAttributesA(cwd_file("__flag1").c_str(), FILE_ATTRIBUTE_READONLY);
  SetEnvironmentVariableA("MIRT_DOUBLE_SLEEP_MS", "8000");
  Gui gui;
  if (!gui.start(g_exe, g_cwd)) return;
  press_backup(gui, source, destination);
  Sleep(3500);  // the first pause and a margin; the script needs 8 s more
  expect_idle_again(gui, source, "the wait should have ended after the first pause");
  E2E_CHECK(read_file(ansi_path(cwd_file("__output.txt"))).find("mirt exit status") ==
                std::string::npos,
            "the script had already ended: the check proves nothing");
  SetFileAttributesA(cwd_file("__flag1").c_str(), FILE_ATTRIBUTE_NORMAL);
  E2E_CHECK(gui.close_and_wait() == 0, "exit status");
}

// Folder names that the command interpreter would expand or split reach the
// real engine as they are, and no other directory is touched: the names
// that %USERNAME% and !x! expand to are decoys beside them. D: is mapped by
// run-scenario to a directory of the work tree.
void backup_odd_names() {
  char user[256] = {};
  GetEnvironmentVariableA("USERNAME", user, sizeof user);
  E2E_CHECK(user[0] != '\0', "USERNAME is not set: the decoy would prove nothing");
  SetEnvironmentVariableA("x", "decoy");
  const TreeTable decoy = {{"decoy.txt", "must stay\r\n"}};
  make_tree(ansi_path(cwd_file(user)), decoy);
  make_tree(ansi_path(cwd_file("decoy")), decoy);
  make_tree(ansi_path(cwd_file("a")), decoy);  // what "a&b (1)" would be cut to

  const TreeTable source_tree = {
      {"a.txt", "a\r\n"}, {"sub", kDirectoryEntry}, {"sub\\b.txt", "b\r\n"}};
  struct Run {
    std::string from, to;
  };
  const Run runs[] = {
      {cwd_file("%USERNAME%"), cwd_file("!x!")},
      {cwd_file("a&b (1)"), "D:\\bak\\\\"},
      {cwd_file("!x!"), cwd_file("^caret; comma, equals= %x%")},
  };
  Gui gui;
  if (!gui.start(g_exe, g_cwd)) return;
  for (const Run& run : runs) {
    note("%s -> %s", run.from.c_str(), run.to.c_str());
    make_tree(ansi_path(run.from), source_tree);
    make_tree(ansi_path(run.to), {{"stale.txt", "old\r\n"}});
    DeleteFileA(cwd_file("__flag1").c_str());
    press_backup(gui, run.from, run.to);
    // The stale file is all the destination holds: the window asks, naming
    // the destination as it is.
    HWND box = wait_for_box(gui, "Message", 20000);
    E2E_CHECK(box != nullptr, "no question before the run");
    if (box != nullptr) {
      E2E_CHECK(box_text(box) == "This run would remove 1 entry in " + run.to + "." + kept_note(run.to) + " Continue?",
                "box text \"%s\"", box_text(box).c_str());
      PostMessageA(box, WM_COMMAND, IDYES, 0);
    }
    E2E_CHECK(wait_for_flag1(60000), "no __flag1 within a minute");
    const std::string log = read_file(ansi_path(cwd_file("__output.txt")));
    E2E_CHECK(log.find("mirt exit status 0") != std::string::npos, "no exit status 0:\n%s",
              log.c_str());
    const TreeTable mirrored = outside_versions(run.to);
    E2E_CHECK(mirrored == source_tree, "%s does not mirror %s:\n%s", run.to.c_str(),
              run.from.c_str(), log.c_str());
    // The last run's source is the first run's destination: its versions
    // folder stays its own and is not copied along.
    std::string kept_run;
    E2E_CHECK(kept_by_the_run(run.to, kept_run) == (TreeTable{{"stale.txt", "old\r\n"}}),
              "the run folder %s in %s does not hold stale.txt alone", kept_run.c_str(), run.to.c_str());
    expect_idle_again(gui, run.from, "after the run");
  }
  for (const std::string& name : {std::string(user), std::string("decoy"), std::string("a")}) {
    const TreeTable left = read_tree(ansi_path(cwd_file(name)));
    E2E_CHECK(left == decoy, "the decoy %s was touched", name.c_str());
  }
  E2E_CHECK(gui.close_and_wait() == 0, "exit status");
}

// The names of the runs below: Greek and Cyrillic, which no code page a
// console starts in here holds, and one that the window's ANSI code page
// holds but the console's OEM one does not (the euro sign).
const wchar_t kGreekFile[] = L"\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac.txt";
const wchar_t kCyrillicFolder[] = L"\u041f\u0440\u0438\u0432\u0435\u0442";
const wchar_t kCyrillicFile[] = L"\u0444\u0430\u0439\u043b.txt";
const wchar_t kStaleCyrillicFile[] = L"\u0421\u0442\u0430\u0440\u043e\u0435.txt";
const wchar_t kStaleGreekFolder[] = L"\u03a0\u03b1\u03bb\u03b9\u03cc";
const wchar_t kStaleAnsiFile[] = L"caf\u00e9 \u20ac.txt";
constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";

// What the window makes of a text: its ANSI code page, no look-alike letters.
std::string in_ansi(const std::wstring& text) { return mirt::win32::to_code_page(text, CP_ACP); }

// False when `bytes` hold anything that is no UTF-8.
bool decode_utf8(const std::string& bytes, std::wstring& text) {
  text.clear();
  if (bytes.empty()) return true;
  const int n =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n <= 0) return false;
  text.assign(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), text.data(), n);
  return true;
}

// The source holds the Greek file and the Cyrillic folder; the destination
// three entries the source lacks.
void make_named_trees(const std::wstring& from, const std::wstring& to) {
  write_file(std::filesystem::path(from) / kGreekFile, "a\r\n");
  write_file(std::filesystem::path(from) / kCyrillicFolder / kCyrillicFile, "b\r\n");
  write_file(std::filesystem::path(to) / kStaleCyrillicFile, "c\r\n");
  write_file(std::filesystem::path(to) / kStaleGreekFolder / L"x.txt", "d\r\n");
  write_file(std::filesystem::path(to) / kStaleAnsiFile, "e\r\n");
}

// The copier's lines and the engine's that the run between those trees
// writes, keeping what it removes in the run folder `run`.
std::vector<std::wstring> named_lines(const std::wstring& from, const std::wstring& to, const std::string& run) {
  const std::wstring inner = std::wstring(kCyrillicFolder) + L"\\" + kCyrillicFile;
  const std::wstring kept = mirt::win32::widen(kept_in(run)) + L" \r\n";
  return {from + L"\\" + kGreekFile + L" -> " + to + L"\\" + kGreekFile + L"\r\n",
          from + L"\\" + inner + L" -> " + to + L"\\" + inner + L"\r\n",
          L"rm file: " + to + L"\\" + kStaleAnsiFile + kept, L"rm dir: " + to + L"\\" + kStaleGreekFolder + kept,
          L"rm file: " + to + L"\\" + kStaleCyrillicFile + kept};
}

// The run folder of the run between those trees keeps the destination's
// three entries under their names; its name.
std::string check_named_kept(const std::string& destination) {
  std::string run;
  const TreeTable kept = kept_by_the_run(destination, run);
  const TreeTable want = {{kStaleCyrillicFile, "c\r\n"},
                          {kStaleGreekFolder, kDirectoryEntry},
                          {std::filesystem::path(kStaleGreekFolder) / L"x.txt", "d\r\n"},
                          {kStaleAnsiFile, "e\r\n"}};
  E2E_CHECK(kept == want, "the run folder %s does not hold the removed entries by their names (%zu entries)",
            run.c_str(), kept.size());
  return run;
}

// __output.txt is UTF-8 behind one mark at its start, holds `lines` as they
// are and nothing replaced, and ends with `end`. Its text, decoded.
std::wstring check_utf8_log(const std::vector<std::wstring>& lines, const std::wstring& end) {
  const std::string bytes = read_file(ansi_path(cwd_file("__output.txt")));
  E2E_CHECK(bytes.rfind(kUtf8Mark, 0) == 0, "the log does not start with the UTF-8 mark:\n%s", bytes.c_str());
  std::wstring text;
  E2E_CHECK(decode_utf8(bytes.substr(std::min<std::size_t>(bytes.size(), 3)), text), "the log is no UTF-8:\n%s",
            bytes.c_str());
  for (const std::wstring& line : lines) {
    E2E_CHECK(text.find(line) != std::wstring::npos, "the log lacks %s:\n%s", to_utf8(line).c_str(), bytes.c_str());
  }
  E2E_CHECK(text.find_first_of(L"?\uFFFD\uFEFF") == std::wstring::npos, "a character was replaced:\n%s", bytes.c_str());
  E2E_CHECK(text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0,
            "the log does not end with %s:\n%s", to_utf8(end).c_str(), bytes.c_str());
  return text;
}

// Names that neither console code page holds, backed up through the window,
// backup.bat and the real engine: the log keeps each as it is in the
// engine's lines and the copier's, the window still reads the run's outcome
// from it, View Log shows it as it is, and the history keeps it in the
// window's own code page. The question before the run, from the engine's
// preview, names the entry only the ANSI code page holds as it is.
void backup_names_in_log() {
  open_in_notepad(".txt", "txtfile");
  close_notepads();
  const std::string source = cwd_file("src"), destination = cwd_file("dst");
  const std::wstring from = ansi_path(source).wstring(), to = ansi_path(destination).wstring();
  make_named_trees(from, to);
  Gui gui;
  if (!gui.start(g_exe, g_cwd)) return;
  press_backup(gui, source, destination);
  HWND box = wait_for_box(gui, "Message", 20000);
  E2E_CHECK(box != nullptr, "no question before the run");
  if (box != nullptr) {
    const std::string list = text_of(GetDlgItem(box, kQuestionList));
    const std::string line = "rm file: " + destination + "\\" + in_ansi(kStaleAnsiFile) + " \r\n";
    E2E_CHECK(list.find(line) != std::string::npos, "%s is not in the list:\n%s", line.c_str(), list.c_str());
    PostMessageA(box, WM_COMMAND, IDYES, 0);
  }
  E2E_CHECK(wait_for_flag1(60000), "no __flag1 within a minute");
  // Two stale files, and a stale folder with the file it holds.
  E2E_CHECK(wait_for_outcome(gui, "Finished ", ": 2 files copied, 4 entries removed", 10000), "status line \"%s\"",
            status_line(gui).c_str());
  E2E_CHECK(outside_versions(destination) == read_tree(ansi_path(source)),
            "the destination does not mirror the source");
  const std::vector<std::wstring> lines = named_lines(from, to, check_named_kept(destination));
  const std::wstring log = check_utf8_log(lines, L"\r\nmirt exit status 0\r\n");

  note("View Log");
  click(control(gui.form, kButton3));
  HWND viewer = wait_for_notepad_with("__output");
  E2E_CHECK(viewer != nullptr, "no viewer opened the log");
  if (viewer != nullptr) {
    std::wstring shown;
    wait_for([&] { return !(shown = notepad_text(viewer)).empty(); }, 5000);
    E2E_CHECK(shown == log, "the viewer shows\n%s", to_utf8(shown).c_str());
  }
  close_notepads();

  note("the history");
  const std::string history = read_file(ansi_path(cwd_file("__history.txt")));
  for (const std::wstring& line : lines) {
    E2E_CHECK(history.find(in_ansi(line)) != std::string::npos, "the history lacks %s:\n%s", in_ansi(line).c_str(),
              history.c_str());
  }
  E2E_CHECK(history.find(kUtf8Mark) == std::string::npos, "the history holds the log's mark");
  E2E_CHECK(gui.close_and_wait() == 0, "exit status");
}

// Runs `script` (a batch file) in a console of its own without a window, as
// a user's console, in the current directory; its exit status.
DWORD run_in_console(const std::string& script) {
  char system[MAX_PATH] = {};
  GetSystemDirectoryA(system, MAX_PATH);
  const std::string interpreter = std::string(system) + "\\cmd.exe";
  std::string command = "cmd.exe /d /s /c \"\"" + script + "\"\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!mirt::win32::start_process([&] {
        return CreateProcessA(interpreter.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                              g_cwd.c_str(), &startup, &process);
      })) {
    note("CreateProcess(%s): error %lu", interpreter.c_str(), GetLastError());
    return ~DWORD{0};
  }
  WaitForSingleObject(process.hProcess, 60000);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return status;
}

// backup.bat called by hand from a console in code page 850: the log keeps
// every name as it does for the window, the console has its code page back
// afterwards, and the status line is the engine's, not that of the chcp that
// puts the code page back (the second run's source is missing). Without
// MIRT_KEEP_DAYS the engine keeps what it removes, as for the window.
void launcher_by_hand() {
  const std::string script = join(g_exe.substr(0, g_exe.find_last_of('\\')), "backup.bat");
  const std::string source = cwd_file("src"), destination = cwd_file("dst");
  const std::wstring from = ansi_path(source).wstring(), to = ansi_path(destination).wstring();
  make_named_trees(from, to);
  SetEnvironmentVariableA("MIRT_KEEP_DAYS", nullptr);
  struct Run {
    std::string from;
    bool removes;  // the named entries of the destination
    std::wstring end;
  };
  const Run runs[] = {
      {source, true, L"\r\nmirt exit status 0\r\n"},
      {cwd_file("missing"), false, L"\r\nmirt exit status -1\r\n"},
  };
  for (const Run& run : runs) {
    note("%s", run.from.c_str());
    write_file(ansi_path(cwd_file("by-hand.bat")), "@echo off\r\nchcp 850 >nul\r\ncall \"" + script + "\" \"" +
                                                       run.from + "\" \"" + destination +
                                                       "\"\r\nchcp >code-page.txt\r\n");
    const DWORD status = run_in_console(cwd_file("by-hand.bat"));
    E2E_CHECK(status == 0, "the console's script ended with %lu", status);
    E2E_CHECK(read_file(ansi_path(cwd_file("code-page.txt"))).find(": 850") != std::string::npos,
              "the console's code page afterwards: %s", read_file(ansi_path(cwd_file("code-page.txt"))).c_str());
    check_utf8_log(run.removes ? named_lines(from, to, check_named_kept(destination)) : std::vector<std::wstring>{},
                   run.end);
  }
}

// A bare drive letter names the drive's current folder to the system and its
// root to the engine: refused with a message before anything is created.
void backup_bare_drive() {
  const std::string source = cwd_file("src");
  CreateDirectoryA(source.c_str(), nullptr);
  Gui gui;
  if (!gui.start(g_exe, g_cwd)) return;
  for (const char* to : {"D:", "D:new"}) {
    press_backup(gui, source, to);
    HWND box = wait_for_box(gui, "Message", 5000);
    E2E_CHECK(box != nullptr, "no message for %s", to);
    if (box == nullptr) continue;
    E2E_CHECK(box_text(box).rfind("D: without a backslash", 0) == 0, "box text \"%s\"",
              box_text(box).c_str());
    press_ok(box);
  }
  E2E_CHECK(!file_exists(cwd_file("__flag0")), "a refused folder wrote __flag0");
  E2E_CHECK(GetFileAttributesA("D:\\new") == INVALID_FILE_ATTRIBUTES, "D:new was created");
  expect_idle_again(gui, source, "after the refusals");
  E2E_CHECK(gui.close_and_wait() == 0, "exit status");
}

// Presses of Backup posted while the window sleeps through its first pause,
// during a run shorter than that pause, do not start a second run.
void backup_two_clicks() {
  const std::string source = cwd_file("src"), destination = cwd_file("dst");
  CreateDirectoryA(source.c_str(), nullptr);
  const std::string runs = cwd_file("runs.txt");
  SetEnvironmentVariableA("MIRT_DOUBLE_RUNS", runs.c_str());
  Gui gui;
  if (!gui.start(g_exe, g_cwd)) return;
  press_backup(gui, source, destination);
  E2E_CHECK(wait_for([&] { return file_exists(cwd_file("__flag0")); }, 3000), "no run started");
  Sleep(300);
  click(control(gui.form, kCmdBackup));
  click(control(gui.form, kCmdBackup));
  E2E_CHECK(wait_for_flag1(20000), "no __flag1");
  // A second run would have started by now and would swallow this press.
  Sleep(1000);
  expect_idle_again(gui, source, "after the run");
  Sleep(3000);
  std::string restores;
  const std::string runs_text = read_file(ansi_path(runs));
  for (std::size_t at = 0; (at = runs_text.find("restore", at)) != std::string::npos; ++at) {
    restores += "r";
  }
  E2E_CHECK(restores == "r", "%zu runs:\n%s", restores.size(), runs_text.c_str());
  E2E_CHECK(gui.close_and_wait() == 0, "exit status");
}

// The backup made as usual asks nothing; the same folders swapped, after
// the source has changed, would overwrite a newer file and delete most of
// the source: the window asks, and No leaves both trees and the log alone.
void backup_swapped() {
  const std::string work = cwd_file("work"), backup = cwd_file("backup");
  make_tree(ansi_path(work), {{"a.txt", "a\r\n"}, {"b.txt", "b\r\n"}});
  Gui gui;
  if (!gui.start(g_exe, g_cwd)) return;
  press_backup(gui, work, backup);
  E2E_CHECK(wait_for_flag1(60000), "no __flag1 for the first backup");
  E2E_CHECK(windows_of(gui.process.dwProcessId, "#32770").empty(), "the first backup asked");
  E2E_CHECK(wait_for_outcome(gui, "Finished ", ": 2 files copied, 0 entries removed", 5000),
            "status line \"%s\"", status_line(gui).c_str());
  E2E_CHECK(nothing_at(join(backup, kVersions)), "a run that removed and replaced nothing made %s", kVersions);

  note("the work goes on: a.txt rewritten, three new files");
  Sleep(2100);  // a later two-second step of the file time
  write_file(ansi_path(join(work, "a.txt")), "a, rewritten later\r\n");
  for (const char* name : {"c.txt", "d.txt", "e.txt"}) {
    write_file(ansi_path(join(work, name)), "new\r\n");
  }
  const TreeTable work_before = read_tree(ansi_path(work));
  const TreeTable backup_before = read_tree(ansi_path(backup));
  const std::string log_before = read_file(ansi_path(cwd_file("__output.txt")));

  note("the folders swapped");
  DeleteFileA(cwd_file("__flag1").c_str());
  press_backup(gui, backup, work);
  HWND box = wait_for_box(gui, "Message", 20000);
  E2E_CHECK(box != nullptr, "no question before the swapped run");
  if (box != nullptr) {
    const std::string want =
        "This run would remove 3 entries and overwrite 1 newer file in " + work + "." + kept_note(work) + " Continue?";
    E2E_CHECK(box_text(box) == want, "box text \"%s\"", box_text(box).c_str());
    const std::string list = text_of(GetDlgItem(box, kQuestionList));
    for (const char* name : {"c.txt", "d.txt", "e.txt"}) {
      E2E_CHECK(list.find("rm file: " + join(work, name) + " \r\n") != std::string::npos,
                "%s is not in the list:\n%s", name, list.c_str());
    }
    E2E_CHECK(list.find(join(backup, "a.txt") + " -> " + join(work, "a.txt")) != std::string::npos,
              "the overwritten a.txt is not in the list:\n%s", list.c_str());
    E2E_CHECK(GetDlgItem(box, IDYES) != nullptr && GetDlgItem(box, IDNO) != nullptr,
              "not a Yes/No question");
    // No is the default: the box opens with the focus on it.
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(gui.process.dwThreadId, &info);
    E2E_CHECK(info.hwndFocus == GetDlgItem(box, IDNO), "the default answer is not No");
    PostMessageA(box, WM_COMMAND, IDNO, 0);
    wait_for([&] { return !IsWindow(box); }, 5000);
  }
  Sleep(3000);  // a run started anyway would have touched the trees by now
  const TreeTable work_after = read_tree(ansi_path(work));
  const TreeTable backup_after = read_tree(ansi_path(backup));
  E2E_CHECK(work_after == work_before, "the work tree changed");
  E2E_CHECK(backup_after == backup_before, "the backup changed");
  E2E_CHECK(read_file(ansi_path(cwd_file("__output.txt"))) == log_before, "the log changed");
  E2E_CHECK(!file_exists(cwd_file("__flag1")), "a run was started");
  E2E_CHECK(status_line(gui) == "Not started.", "status line \"%s\"", status_line(gui).c_str());
  expect_idle_again(gui, work, "after No");
  E2E_CHECK(gui.close_and_wait() == 0, "exit status");
}

// A run the engine cannot complete: a source file that another program
// holds open without sharing cannot be copied.
void backup_failed_run() {
  const std::string source = cwd_file("src"), destination = cwd_file("dst");
  make_tree(ansi_path(source), {{"a.txt", "a\r\n"}, {"locked.txt", "locked\r\n"}});
  HANDLE locked = CreateFileA(join(source, "locked.txt").c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  E2E_CHECK(locked != INVALID_HANDLE_VALUE, "cannot hold locked.txt");
  Gui gui;
  if (!gui.start(g_exe, g_cwd)) return;
  press_backup(gui, source, destination);
  E2E_CHECK(wait_for_flag1(60000), "no __flag1");
  E2E_CHECK(wait_for_outcome(gui, "Finished with 1 failure: View Log", "", 5000),
            "status line \"%s\", log:\n%s", status_line(gui).c_str(),
            read_file(ansi_path(cwd_file("__output.txt"))).c_str());
  CloseHandle(locked);
  E2E_CHECK(gui.close_and_wait() == 0, "exit status");
}

// The progress bar counts the log's copies against the preview's total
// while the stand-in engine copies slowly, and goes when the run has ended.
void backup_progress() {
  const std::string source = cwd_file("src"), destination = cwd_file("dst");
  CreateDirectoryA(source.c_str(), nullptr);
  SetEnvironmentVariableA("MIRT_DOUBLE_PREVIEW",
                          "preview: copy 8 files (80 bytes), remove 0 of 0 entries, overwrite 0 "
                          "newer files");
  SetEnvironmentVariableA("MIRT_DOUBLE_COPIES", "8");
  SetEnvironmentVariableA("MIRT_DOUBLE_STEP_MS", "600");
  SetEnvironmentVariableA("MIRT_DOUBLE_SLEEP_MS", "1500");  // the last copy shows before the end
  Gui gui;
  if (!gui.start(g_exe, g_cwd)) return;
  HWND bar = control(gui.form, kProgressBar1);
  E2E_CHECK(bar != nullptr && !IsWindowVisible(bar), "a progress bar shows before the run");
  press_backup(gui, source, destination);
  std::vector<LRESULT> seen;
  std::vector<std::string> texts;
  LRESULT range = 0;
  // Sampled until the bar has gone again after the run.
  const bool ended = wait_for(
      [&] {
        if (!IsWindowVisible(bar)) return !seen.empty();
        range = SendMessageA(bar, PBM_GETRANGE, FALSE, 0);
        const LRESULT at = SendMessageA(bar, PBM_GETPOS, 0, 0);
        if (seen.empty() || seen.back() != at) seen.push_back(at);
        const std::string text = status_line(gui);
        if (texts.empty() || texts.back() != text) texts.push_back(text);
        return false;
      },
      30000);
  E2E_CHECK(ended, "the bar did not show and go again");
  E2E_CHECK(file_exists(cwd_file("__flag1")), "the bar went before the run ended");
  E2E_CHECK(range == 8, "the range is %lld, not the preview's 8", static_cast<long long>(range));
  E2E_CHECK(seen.size() >= 3 && seen.back() == 8, "the bar did not move up to 8 (%zu positions)",
            seen.size());
  for (std::size_t i = 1; i < seen.size(); ++i) {
    E2E_CHECK(seen[i] > seen[i - 1], "the bar went back from %lld to %lld",
              static_cast<long long>(seen[i - 1]), static_cast<long long>(seen[i]));
  }
  E2E_CHECK(std::find(texts.begin(), texts.end(), "Copying: 8 of 8 files") != texts.end(),
            "no status \"Copying: 8 of 8 files\"");
  E2E_CHECK(wait_for_outcome(gui, "Not run: mirt exit status 3: View Log", "", 3000),
            "status line \"%s\"", status_line(gui).c_str());
  E2E_CHECK(gui.close_and_wait() == 0, "exit status");
}

// A preview that cannot run starts nothing and says why.
void backup_no_engine() {
  const std::string source = cwd_file("src"), destination = cwd_file("dst");
  CreateDirectoryA(source.c_str(), nullptr);
  Gui gui;
  if (!gui.start(g_exe, g_cwd)) return;
  press_backup(gui, source, destination);
  HWND box = wait_for_box(gui, "Message", 10000);
  E2E_CHECK(box != nullptr, "no message without an engine");
  if (box != nullptr) {
    E2E_CHECK(box_text(box).rfind("Cannot preview this run: CreateProcess(", 0) == 0 &&
                  box_text(box).find("mirt.exe): ") != std::string::npos,
              "box text \"%s\"", box_text(box).c_str());
    press_ok(box);
  }
  E2E_CHECK(!file_exists(cwd_file("__flag0")), "__flag0 written for a run without a preview");
  expect_idle_again(gui, source, "after the failed preview");
  E2E_CHECK(gui.close_and_wait() == 0, "exit status");
}

// Not a test: scripts/screenshot-gui --during-run photographs this run.
// --- Slips of the hand --------------------------------------------------------

bool enabled(const Gui& gui, int id) { return IsWindowEnabled(control(gui.form, id)) != FALSE; }

bool folders_locked(const Gui& gui) {
  return !enabled(gui, kEditFrom) && !enabled(gui, kEditTo) && !enabled(gui, kButton1) &&
         !enabled(gui, kButton2);
}

// A question before a run (the dialog captioned "Message" with the list),
// within `timeout_ms`; nullptr when none came.
HWND wait_for_question(const Gui& gui, DWORD timeout_ms) {
  HWND box = wait_for_box(gui, "Message", timeout_ms);
  return box != nullptr && GetDlgItem(box, kQuestionList) != nullptr ? box : nullptr;
}

// Answers No, the default: Enter on the focused button.
void answer_no(const Gui& gui, HWND box) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(gui.process.dwThreadId, &info);
  E2E_CHECK(info.hwndFocus == GetDlgItem(box, IDNO), "the question's default answer is not No");
  PostMessageA(box, WM_COMMAND, IDNO, 0);
  wait_for([&] { return !IsWindow(box); }, 5000);
}

// Folders typed into both boxes while the run is under way (its preview
// included) change nothing: the boxes and their Select buttons are locked,
// and the run mirrors the pair that was checked, never the typed one.
void backup_typed_during_run() {
  const std::string source = cwd_file("checked src"), destination = cwd_file("checked dst");
  const std::string other_source = cwd_file("other src"), other = cwd_file("other dst");
  const TreeTable source_tree = {{"a.txt", "a\r\n"}, {"sub", kDirectoryEntry}, {"sub\\b.txt", "b\r\n"}};
  const TreeTable other_tree = {{"keep.txt", "not to be pruned\r\n"}, {"music", kDirectoryEntry}};
  make_tree(ansi_path(source), source_tree);
  make_tree(ansi_path(other_source), {});
  make_tree(ansi_path(other), other_tree);
  Gui gui;
  if (!gui.start(g_exe, g_cwd)) return;
  E2E_CHECK(!folders_locked(gui), "the folders are locked before any run");
  press_backup(gui, source, destination);
  E2E_CHECK(wait_for([&] { return folders_locked(gui); }, 5000),
            "the folder boxes and Select buttons stay usable during the run");
  set_fields(gui, other_source, other);
  E2E_CHECK(folders_locked(gui), "the run ended before the folders were typed: test too slow");
  E2E_CHECK(wait_for_flag1(60000), "no __flag1");
  E2E_CHECK(wait_for([&] { return !folders_locked(gui); }, 5000),
            "the folders stay locked after the run");
  E2E_CHECK(read_tree(ansi_path(destination)) == source_tree,
            "the checked destination does not mirror the checked source");
  E2E_CHECK(read_tree(ansi_path(other)) == other_tree, "the typed destination was touched");
  const std::string log = read_file(ansi_path(cwd_file("__output.txt")));
  E2E_CHECK(log.find(other) == std::string::npos, "the typed folder is in the log:\n%s",
            log.c_str());
  E2E_CHECK(windows_of(gui.process.dwProcessId, "#32770").empty(), "a box opened");
  E2E_CHECK(gui.close_and_wait() == 0, "exit status");
  // The typed texts are what the boxes hold; the last backup is the pair run.
  E2E_CHECK(read_file(ansi_path(ini_path())) == ini_text(other_source, other, source, destination),
            "settings:\n%s", read_file(ansi_path(ini_path())).c_str());
}

// backup.bat of the user's own, which reads only %1 and %2: it gets both
// folders, quoted; a folder whose name the command interpreter would
// expand gives it empty arguments, never another folder's name.
void backup_own_script() {
  struct Case {
    std::string from, to;
    std::string recorded;
  };
  const std::string plain_from = cwd_file("my src & (x)"), plain_to = cwd_file("bak ^1\\");
  const std::string percent = cwd_file("100%USERNAME%"), bang = cwd_file("wow!x!");
  const Case cases[] = {
      {plain_from, plain_to, "1=\"" + plain_from + "\"\r\n2=\"" + plain_to + "\"\r\n"},
      {percent, plain_to, "1=\"\"\r\n2=\"\"\r\n"},
      {plain_from, bang, "1=\"\"\r\n2=\"\"\r\n"},
  };
  for (const std::string& dir : {plain_from, plain_to, percent, bang}) {
    CreateDirectoryA(dir.c_str(), nullptr);
  }
  Gui gui;
  if (!gui.start(g_exe, g_cwd)) return;
  for (const Case& c : cases) {
    note("from %s to %s", c.from.c_str(), c.to.c_str());
    DeleteFileA(cwd_file("args.txt").c_str());
    DeleteFileA(cwd_file("__flag1").c_str());
    press_backup(gui, c.from, c.to);
    E2E_CHECK(wait_for_flag1(20000), "no __flag1");
    E2E_CHECK(wait_for([&] { return !folders_locked(gui); }, 10000), "the run does not end");
    const std::string recorded = read_file(ansi_path(cwd_file("args.txt")));
    E2E_CHECK(recorded == c.recorded, "the script recorded:\n%s", recorded.c_str());
  }
  E2E_CHECK(gui.close_and_wait() == 0, "exit status");
}

// After a backup the user adds a file and a folder of three files to the
// source, then swaps the folders to restore: far less than half of the
// source would go, yet the window asks, with the list, and No starts
// nothing. Yes runs it, and the status line counts as the question did.
void backup_restore_asks() {
  const std::string work = cwd_file("work"), backup = cwd_file("backup");
  TreeTable work_tree;
  for (int i = 0; i < 12; ++i) work_tree["f" + std::to_string(i) + ".txt"] = "f\r\n";
  make_tree(ansi_path(work), work_tree);
  Gui gui;
  if (!gui.start(g_exe, g_cwd)) return;
  press_backup(gui, work, backup);
  E2E_CHECK(wait_for_flag1(60000), "no __flag1 for the backup");
  E2E_CHECK(wait_for_outcome(gui, "Finished ", ": 12 files copied, 0 entries removed", 5000),
            "status line \"%s\"", status_line(gui).c_str());
  E2E_CHECK(windows_of(gui.process.dwProcessId, "#32770").empty(), "the backup asked");

  note("new work: a file and a folder of three files, then the folders swapped");
  make_tree(ansi_path(work), {{"new.txt", "n\r\n"},
                              {"new dir", kDirectoryEntry},
                              {"new dir\\1.txt", "1\r\n"},
                              {"new dir\\2.txt", "2\r\n"},
                              {"new dir\\3.txt", "3\r\n"}});
  const TreeTable work_before = read_tree(ansi_path(work));
  const TreeTable backup_before = read_tree(ansi_path(backup));
  const std::string want = "This run would remove 2 entries in " + work +
                           ". With what the removed folders hold, 5 of its 17 entries go." + kept_note(work) +
                           " Continue?";
  for (bool yes : {false, true}) {
    DeleteFileA(cwd_file("__flag1").c_str());
    press_backup(gui, backup, work);
    HWND box = wait_for_question(gui, 20000);
    E2E_CHECK(box != nullptr, "no question before the restore");
    if (box == nullptr) break;
    E2E_CHECK(box_text(box) == want, "question \"%s\"", box_text(box).c_str());
    E2E_CHECK((GetWindowLongA(GetDlgItem(box, kQuestionList), GWL_STYLE) & WS_VSCROLL) != 0,
              "the list does not scroll");
    const std::string list = text_of(GetDlgItem(box, kQuestionList));
    E2E_CHECK(list == "rm dir: " + join(work, "new dir") + " \r\nrm file: " +
                          join(work, "new.txt") + " \r\n",
              "the list:\n%s", list.c_str());
    if (!yes) {
      answer_no(gui, box);
      Sleep(3000);  // a run started anyway would have touched the trees by now
      E2E_CHECK(read_tree(ansi_path(work)) == work_before, "No changed the work tree");
      E2E_CHECK(read_tree(ansi_path(backup)) == backup_before, "No changed the backup");
      E2E_CHECK(!file_exists(cwd_file("__flag1")), "No started a run");
      E2E_CHECK(status_line(gui) == "Not started.", "status line \"%s\"",
                status_line(gui).c_str());
      continue;
    }
    PostMessageA(box, WM_COMMAND, IDYES, 0);
    E2E_CHECK(wait_for_flag1(60000), "no __flag1 for the restore");
    E2E_CHECK(wait_for_outcome(gui, "Finished ", ": 0 files copied, 5 entries removed", 5000), "status line \"%s\"",
              status_line(gui).c_str());
    E2E_CHECK(outside_versions(work) == work_tree, "the restore does not mirror the backup");
    std::string run;
    E2E_CHECK(kept_by_the_run(work, run) == (TreeTable{{"new.txt", "n\r\n"},
                                                       {"new dir", kDirectoryEntry},
                                                       {"new dir\\1.txt", "1\r\n"},
                                                       {"new dir\\2.txt", "2\r\n"},
                                                       {"new dir\\3.txt", "3\r\n"}}),
              "the run folder %s does not hold the new work the restore removed", run.c_str());
  }
  E2E_CHECK(gui.close_and_wait() == 0, "exit status");
  // A restore leaves the backup the pair to restore.
  E2E_CHECK(read_file(ansi_path(ini_path())) == ini_text(backup, work, work, backup),
            "settings:\n%s", read_file(ansi_path(ini_path())).c_str());
}

// The first backup of a pair into a folder that already holds other things
// asks before it removes them, even when they are few; No keeps them.
void backup_first_into_entries() {
  const std::string source = cwd_file("a"), backups = cwd_file("backups");
  TreeTable source_tree;
  for (int i = 0; i < 6; ++i) source_tree["f" + std::to_string(i) + ".txt"] = "f\r\n";
  make_tree(ansi_path(source), source_tree);
  make_tree(ansi_path(backups), {{"music", kDirectoryEntry}, {"music\\song.txt", "la\r\n"}});
  for (const auto& [name, content] : source_tree) {
    // The same files as the source, to the file time: only music would go.
    CopyFileA(join(source, name.string()).c_str(), join(backups, name.string()).c_str(), FALSE);
  }
  const TreeTable before = read_tree(ansi_path(backups));
  Gui gui;
  if (!gui.start(g_exe, g_cwd)) return;
  press_backup(gui, source, backups);
  HWND box = wait_for_question(gui, 20000);
  E2E_CHECK(box != nullptr, "no question before the first run into a folder that holds entries");
  if (box != nullptr) {
    E2E_CHECK(box_text(box) == "This run would remove 1 entry in " + backups +
                                   ". With what the removed folders hold, 2 of its 8 entries go." + kept_note(backups) +
                                   " Continue?",
              "question \"%s\"", box_text(box).c_str());
    const std::string list = text_of(GetDlgItem(box, kQuestionList));
    E2E_CHECK(list == "rm dir: " + join(backups, "music") + " \r\n", "the list:\n%s",
              list.c_str());
    answer_no(gui, box);
  }
  Sleep(3000);
  E2E_CHECK(read_tree(ansi_path(backups)) == before, "No changed the folder");
  E2E_CHECK(!file_exists(cwd_file("__flag1")), "No started a run");
  E2E_CHECK(gui.close_and_wait() == 0, "exit status");
}

// The keep box's state is saved, and the next start reads it back.
// Unticked, a run removes for good: the engine makes no versions folder and
// its lines say nothing of keeping. Ticked again, the file the run removes
// is in the run's folder and the log says where.
void backup_keep_choice() {
  const std::string source = cwd_file("src"), destination = cwd_file("dst");
  const TreeTable source_tree = {{"a.txt", "a\r\n"}};
  make_tree(ansi_path(source), source_tree);
  make_tree(ansi_path(destination), {{"gone.txt", "for good\r\n"}});
  const auto ticked = [](const Gui& gui) {
    return SendMessageA(control(gui.form, kCheckKeep), BM_GETCHECK, 0, 0) == BST_CHECKED;
  };
  // Clicks the box and waits until it shows `tick`.
  const auto click_to = [&](const Gui& gui, bool tick) {
    click(control(gui.form, kCheckKeep));
    E2E_CHECK(wait_for([&] { return ticked(gui) == tick; }, 3000), "a click does not %s the box",
              tick ? "tick" : "untick");
  };
  const auto log = [] { return read_file(ansi_path(cwd_file("__output.txt"))); };
  const std::string versions = join(destination, kVersions);

  note("unticked and saved");
  {
    Gui gui;
    if (!gui.start(g_exe, g_cwd)) return;
    E2E_CHECK(ticked(gui), "the box is not ticked at the first start");
    click_to(gui, false);
    E2E_CHECK(gui.close_and_wait() == 0, "exit status");
  }
  E2E_CHECK(read_file(ansi_path(ini_path())) == ini_text("", "", "", "", false), "settings:\n%s",
            read_file(ansi_path(ini_path())).c_str());

  note("read back unticked: the run removes for good");
  {
    Gui gui;
    if (!gui.start(g_exe, g_cwd)) return;
    E2E_CHECK(!ticked(gui), "the next start ticks the box again");
    press_backup(gui, source, destination);
    // All the destination holds would go: the window asks, and keeps nothing.
    HWND box = wait_for_question(gui, 20000);
    E2E_CHECK(box != nullptr, "no question before the run");
    if (box != nullptr) {
      E2E_CHECK(box_text(box) == "This run would remove 1 entry in " + destination + ". Continue?", "question \"%s\"",
                box_text(box).c_str());
      PostMessageA(box, WM_COMMAND, IDYES, 0);
    }
    E2E_CHECK(wait_for_flag1(60000), "no __flag1 for the unticked run");
    E2E_CHECK(wait_for_outcome(gui, "Finished ", ": 1 file copied, 1 entry removed", 5000), "status line \"%s\"",
              status_line(gui).c_str());
    E2E_CHECK(nothing_at(versions), "the unticked run made %s", versions.c_str());
    E2E_CHECK(read_tree(ansi_path(destination)) == source_tree, "the destination does not mirror the source");
    const std::string text = log();
    E2E_CHECK(text.find("rm file: " + join(destination, "gone.txt") + " \r\n") != std::string::npos &&
                  text.find("removed 1 entries, 0 failed, in ") != std::string::npos &&
                  text.find(kVersions) == std::string::npos,
              "the log of the unticked run:\n%s", text.c_str());
    click_to(gui, true);
    E2E_CHECK(gui.close_and_wait() == 0, "exit status");
  }
  E2E_CHECK(read_file(ansi_path(ini_path())) == ini_text(source, destination, source, destination, true),
            "settings:\n%s", read_file(ansi_path(ini_path())).c_str());

  note("read back ticked: the run keeps what it removes");
  write_file(ansi_path(join(destination, "old.txt")), "kept\r\n");
  DeleteFileA(cwd_file("__flag1").c_str());
  {
    Gui gui;
    if (!gui.start(g_exe, g_cwd)) return;
    E2E_CHECK(ticked(gui), "the next start leaves the box unticked");
    // The pair backed up last, and half of what the destination holds: no question.
    press_backup(gui, source, destination);
    E2E_CHECK(wait_for_flag1(60000), "no __flag1 for the ticked run");
    E2E_CHECK(wait_for_outcome(gui, "Finished ", ": 0 files copied, 1 entry removed", 5000), "status line \"%s\"",
              status_line(gui).c_str());
    E2E_CHECK(outside_versions(destination) == source_tree, "the destination does not mirror the source");
    std::string run;
    E2E_CHECK(kept_by_the_run(destination, run) == (TreeTable{{"old.txt", "kept\r\n"}}),
              "the run folder %s does not hold old.txt", run.c_str());
    const std::string text = log();
    E2E_CHECK(text.find("rm file: " + join(destination, "old.txt") + kept_in(run) + " \r\n") != std::string::npos &&
                  text.find("removed 1 entries, 1 kept in .mirt-versions, 0 failed, in ") != std::string::npos,
              "the log of the ticked run:\n%s", text.c_str());
    E2E_CHECK(gui.close_and_wait() == 0, "exit status");
  }
}

// An empty source (a stick that is not plugged in) over a backup: the
// window shows the engine's refusal and starts nothing.
void backup_empty_source() {
  const std::string stick = cwd_file("stick"), backup = cwd_file("backup");
  CreateDirectoryA(stick.c_str(), nullptr);
  const TreeTable backup_tree = {{"a.txt", "a\r\n"}, {"sub", kDirectoryEntry}, {"sub\\b.txt", "b\r\n"}};
  make_tree(ansi_path(backup), backup_tree);
  Gui gui;
  if (!gui.start(g_exe, g_cwd)) return;
  press_backup(gui, stick, backup);
  HWND box = wait_for_box(gui, "Message", 20000);
  E2E_CHECK(box != nullptr, "no message for an empty source");
  if (box != nullptr) {
    const std::string want = "The preview of this run was refused (mirt exit status 1): mirt: "
                             "from_dir " + stick + " is empty and to_dir " + backup +
                             " is not: nothing was copied or removed. A source that is not "
                             "mounted or not plugged in looks empty. To empty the backup on "
                             "purpose, delete what it holds by hand. Nothing was started.";
    E2E_CHECK(box_text(box) == want, "message \"%s\"", box_text(box).c_str());
    press_ok(box);
  }
  E2E_CHECK(read_tree(ansi_path(backup)) == backup_tree, "the backup changed");
  E2E_CHECK(!file_exists(cwd_file("__flag0")), "a run was prepared");
  E2E_CHECK(status_line(gui) == "Not started.", "status line \"%s\"", status_line(gui).c_str());
  E2E_CHECK(gui.close_and_wait() == 0, "exit status");
}

void demo_run() {
  const std::string source = "C:\\Projects", destination = "C:\\Backup\\Projects";
  CreateDirectoryA(source.c_str(), nullptr);
  Gui gui;
  if (!gui.start(g_exe, g_cwd)) return;
  set_fields(gui, source, destination);
  point_at_background(gui.form);
  click(control(gui.form, kCmdBackup));
  E2E_CHECK(wait_for_flag1(60000), "no __flag1");
  Sleep(500);
  E2E_CHECK(gui.close_and_wait() == 0, "exit status");
}

}  // namespace

void add_backup_scenarios(std::map<std::string, void (*)()>& scenarios) {
  scenarios["backup-launcher"] = backup_launcher;
  scenarios["backup-refused"] = backup_refused;
  scenarios["backup-trailing-backslash"] = backup_trailing_backslash;
  scenarios["backup-no-launcher"] = backup_no_launcher;
  scenarios["backup-no-flag"] = backup_no_flag;
  scenarios["backup-close-during-run"] = backup_close_during_run;
  scenarios["backup-real"] = backup_real;
  scenarios["backup-history"] = backup_history;
  scenarios["backup-odd-names"] = backup_odd_names;
  scenarios["backup-names-in-log"] = backup_names_in_log;
  scenarios["launcher-by-hand"] = launcher_by_hand;
  scenarios["backup-bare-drive"] = backup_bare_drive;
  scenarios["backup-two-clicks"] = backup_two_clicks;
  scenarios["backup-swapped"] = backup_swapped;
  scenarios["backup-failed-run"] = backup_failed_run;
  scenarios["backup-progress"] = backup_progress;
  scenarios["backup-no-engine"] = backup_no_engine;
  scenarios["backup-flag-write-error"] = backup_flag_write_error;
  scenarios["backup-stale-read-only-flag"] = backup_stale_read_only_flag;
  scenarios["demo-run"] = demo_run;
  scenarios["backup-typed-during-run"] = backup_typed_during_run;
  scenarios["backup-own-script"] = backup_own_script;
  scenarios["backup-restore-asks"] = backup_restore_asks;
  scenarios["backup-first-into-entries"] = backup_first_into_entries;
  scenarios["backup-empty-source"] = backup_empty_source;
  scenarios["backup-keep-choice"] = backup_keep_choice;
}
