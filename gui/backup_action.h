#pragma once
// The Backup action (cmdBackupClick) as plain logic over the services it
// needs, in this order: the folder boxes and their Select buttons are
// locked for the whole action, so the pair checked is the pair run; a
// folder that backup.bat could not hand to the engine unchanged is refused
// before anything is created; the destination is created with its parents;
// both folders must exist and differ; the engine's preview of the run is
// read, and a run that would overwrite newer files or remove more than half
// of the destination is asked about, and so is, at any loss, a restore of
// the last backup or the first run of a pair into a folder that holds
// entries; the flags are reset and backup.bat is started hidden with the
// checked pair; the log is followed for
// a progress bar and the outcome until the script makes __flag1, and the
// run is added to the window's history (log_history.h). A script
// that cannot be started ends in a message box; a script that ended without
// making __flag1 ends the wait after a grace period; and presses of Backup
// queued during a run are handled while the action is still busy, so they
// never start a second run.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "launcher_start.h"
#include "run_report.h"
#include "settings.h"
#include "system_services.h"

namespace mirtgui {

// What the front-end and the launcher script share.
inline constexpr char kLauncherName[] = "backup.bat";
// The engine beside the script, which the script runs.
inline constexpr char kEngineName[] = "mirt.exe";
inline constexpr char kLogName[] = "__output.txt";
inline constexpr char kFlag0Name[] = "__flag0";
inline constexpr char kFlag1Name[] = "__flag1";
// 40 characters, CR, LF: 42 bytes.
inline constexpr char kFlag0Bytes[] = "this is flag of end execute extern. prog\r\n";
inline constexpr std::size_t kFlag0Size = sizeof kFlag0Bytes - 1;

inline constexpr char kSetPathError[] = "Error set path";
inline constexpr char kMessageCaption[] = "Message";
inline constexpr char kCannotCreateDirectory[] = "Unable to create directory";

// The pause after the start, before the first look for __flag1, and the
// pause between two looks.
inline constexpr unsigned kFirstPauseMs = 2000;
inline constexpr unsigned kPollPauseMs = 100;
// How long the wait goes on after the script's process has ended without
// __flag1 appearing (a file system that shows the flag late).
inline constexpr unsigned kNoFlagGraceMs = 2000;

// A started launcher script.
class RunningScript {
 public:
  virtual ~RunningScript() = default;
  // True once the script's process has ended.
  virtual bool ended() = 0;
};

// How many of a preview's removal lines, and of its copy lines, the
// question before a run lists.
inline constexpr std::size_t kListedPlanLines = 10000;

// A preview run of the engine: `mirt FROM TO preview`.
struct PreviewRun {
  bool started = false;
  std::string error;    // why it could not be started, as "call(path): reason"
  int exit_status = 0;
  std::string output;   // its standard output (at least the last lines)
  std::string errors;   // its standard error (at least the last lines)
  LogReader plan{kListedPlanLines};  // all of its standard output, read as it came
};

// Everything the Backup action does to the system and the window. Exists so
// the action's sequence can be tested with a recording fake; the window's
// real one is WindowBackupServices (window_backup_services.h).
class BackupServices {
 public:
  virtual ~BackupServices() = default;
  virtual FileSystem& fs() = 0;
  // The edit boxes' texts.
  virtual std::string from_text() = 0;
  virtual std::string to_text() = 0;
  // The check box that keeps what a run removes or replaces.
  virtual bool keep_removed() = 0;
  // Locks (disables) the edit boxes and their Select buttons, or unlocks them.
  virtual void lock_folders(bool locked) = 0;
  // A modal user-error box: `text`, caption "Message", OK, no icon.
  virtual void show_message(const std::string& text) = 0;
  // The program's standard error box (error_box.h); `message` without the
  // full stop, which the box adds.
  virtual void show_error(const std::string& message) = 0;
  // The main window's own cursor: the hourglass when true, the arrow when
  // false.
  virtual void set_hourglass(bool on) = 0;
  // Handles every pending window message (which may run other handlers,
  // modal dialogs included, and may call BackupAction::run again).
  virtual void process_messages() = 0;
  virtual void sleep_ms(unsigned ms) = 0;
  // The directory of the program's own file, without a trailing backslash.
  virtual std::string program_directory() = 0;
  // The full path of the current directory.
  virtual std::string current_directory() = 0;
  // The system directories and the search path, for `name`: its full path,
  // or std::nullopt.
  virtual std::optional<std::string> search_path(const std::string& name) = 0;
  // Runs `engine` on the two folders in preview mode, hidden, with
  // `environment` added to the window's own, and waits for it while
  // handling window messages.
  virtual PreviewRun run_preview(const std::string& engine, const std::string& from, const std::string& to,
                                 const std::vector<EnvironmentEntry>& environment) = 0;
  // A modal question with Yes and No, No the default, that shows `lines`
  // in a list that scrolls. True for Yes.
  virtual bool confirm(const std::string& text, const std::vector<std::string>& lines) = 0;
  // The progress bar: shown at `done` of `total` while a run goes on,
  // hidden when `total` is std::nullopt.
  virtual void show_progress(std::optional<std::uint64_t> done, std::uint64_t total) = 0;
  // The status line below the picture.
  virtual void show_status(const std::string& text) = 0;
  // The local time as "14:02".
  virtual std::string clock_text() = 0;
  // The local date as "2026-12-17".
  virtual std::string date_text() = 0;
  // True when `text` comes back unchanged through the code page that
  // backup.bat's console starts in.
  virtual bool survives_console_code_page(const std::string& text) = 0;
  // Starts the script at `script_path` with `arguments` through the command
  // interpreter (interpreter_command_line) with its window hidden, the
  // current directory as its working directory and `environment` added to
  // the window's own for the script only. nullptr when it could not be
  // started; then `error` holds the reason as "call(path): reason".
  virtual std::unique_ptr<RunningScript> start_hidden(
      const std::string& script_path, const std::string& arguments,
      const std::vector<EnvironmentEntry>& environment, std::string& error) = 0;
};

// What the script is handed: the two folders, each quoted as one
// argument of the engine's command line, in kFromVariable and kToVariable,
// and the days to keep what the run removes or replaces (0: none) in
// kKeepDaysVariable, which the engine it starts inherits.
std::vector<EnvironmentEntry> launcher_environment(const std::string& from, const std::string& to,
                                                   bool keep_removed);

// The preview's own: the days to keep, so that it plans as the run will do.
std::vector<EnvironmentEntry> engine_environment(bool keep_removed);

// Finds backup.bat in the order a user expects: the
// program's own directory, the current directory, then the system
// directories and the search path. Its full path, or std::nullopt.
std::optional<std::string> locate_launcher(BackupServices& services);

// How a run of the action ended, for tests and for the form.
enum class BackupOutcome {
  kAlreadyBusy,         // a second press during a run: nothing done
  kFolderRefused,       // a folder backup.bat cannot carry exactly: nothing done
  kPreviewFailed,       // the engine's preview could not run or was refused
  kDeclined,            // the user answered No to the question before the run
  kCannotCreate,        // the destination could not be created: "Unable to create directory"
  kRefused,             // a folder missing, or both the same: "Error set path"
  kFlagWriteFailed,     // __flag0 could not be written: its I/O error text
  kLauncherNotStarted,  // no script to start, or the start failed
  kEndedWithoutFlag,    // the script ended, __flag1 never came
  kCompleted,           // __flag1 appeared
};

class BackupAction {
 public:
  explicit BackupAction(BackupServices& services) : services_(services) {}
  // cmdBackupClick. However it ends, the busy flag is clear afterwards and
  // the cursor is the arrow whenever the hourglass was set.
  BackupOutcome run();
  bool busy() const { return busy_; }
  // The pair the window last backed up: read from the settings, kept in
  // them, and set by each completed run that was not a restore of it.
  const DirectoryPair& last_backup() const { return last_backup_; }
  void set_last_backup(const DirectoryPair& pair) { last_backup_ = pair; }

 private:
  BackupOutcome run_steps(const DirectoryPair& pair);
  // Reads what the log has gained since the last call into `log_`.
  void follow_log();
  BackupServices& services_;
  LogReader log_;
  std::uint64_t log_offset_ = 0;
  bool busy_ = false;  // the process-wide busy flag: one run at a time
  bool hourglass_ = false;
  bool previewing_ = false;  // the status line has said that the preview runs
  bool started_ = false;     // the script was started in this action
  std::string started_at_;   // when, as "2026-12-17 14:02", for the history
  DirectoryPair last_backup_;
};

}  // namespace mirtgui
