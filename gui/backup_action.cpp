#include "backup_action.h"

#include "io_error_text.h"
#include "log_history.h"
#include "paths.h"
#include "run_history.h"

namespace mirtgui {

std::vector<EnvironmentEntry> launcher_environment(const std::string& from, const std::string& to, bool keep_removed) {
  std::vector<EnvironmentEntry> entries{{kFromVariable, engine_argument(from)}, {kToVariable, engine_argument(to)}};
  for (EnvironmentEntry& entry : engine_environment(keep_removed)) entries.push_back(std::move(entry));
  return entries;
}

std::vector<EnvironmentEntry> engine_environment(bool keep_removed) {
  return {{kKeepDaysVariable, keep_removed ? std::to_string(kKeptDays) : "0"}};
}

std::optional<std::string> locate_launcher(BackupServices& services) {
  FileSystem& fs = services.fs();
  for (const std::string& dir : {services.program_directory(), services.current_directory()}) {
    if (dir.empty()) continue;
    const std::string candidate = dir.back() == '\\' ? dir + kLauncherName : dir + "\\" + kLauncherName;
    if (fs.file_exists(candidate)) return candidate;
  }
  return services.search_path(kLauncherName);
}

namespace {

std::string last_lines(const std::string& text) {
  std::string trimmed = text;
  while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r')) {
    trimmed.pop_back();
  }
  const std::size_t at = trimmed.find_last_of('\n');
  return at == std::string::npos ? trimmed : trimmed.substr(at + 1);
}

std::string preview_failure_text(const PreviewRun& preview) {
  if (!preview.started) return "Cannot preview this run: " + preview.error;
  std::string why = last_lines(preview.errors);
  if (why.empty()) why = last_lines(preview.output);
  return "The preview of this run was refused (mirt exit status " + std::to_string(preview.exit_status) + "): " + why +
         " Nothing was started.";
}

}  // namespace

void BackupAction::follow_log() {
  FileSystem& fs = services_.fs();
  const std::optional<std::uint64_t> size = fs.file_size(kLogName);
  if (!size) return;
  if (*size < log_offset_) {
    log_.reset();
    log_offset_ = 0;
  }
  if (*size == log_offset_) return;
  const std::string bytes = fs.read_from(kLogName, log_offset_);
  log_offset_ += bytes.size();
  log_.feed(bytes);
}

BackupOutcome BackupAction::run() {
  // One run at a time: a press that arrives while a run goes on does nothing.
  if (busy_) return BackupOutcome::kAlreadyBusy;
  busy_ = true;
  started_ = false;
  previewing_ = false;
  // Read once, and locked until the end: the preview and the wait handle
  // messages, and a folder typed meanwhile must not become the one run.
  services_.lock_folders(true);
  const DirectoryPair pair{services_.from_text(), services_.to_text()};
  const BackupOutcome outcome = run_steps(pair);
  if (previewing_ && !started_) services_.show_status("Not started.");
  // Presses of Backup that were queued while the window did not answer (the
  // first pause, or the last poll) still find the action busy.
  if (started_) {
    services_.process_messages();
    follow_log();
    services_.show_progress(std::nullopt, 0);
    const std::string status = outcome_text(log_, services_.clock_text());
    const unsigned code = record_run(services_.fs(), started_at_, pair, services_.fs().read_from(kLogName, 0), status);
    services_.show_status(code == 0 ? status
                                    : status + " (" + kHistoryName + " not written: " + io_error_text(code) + ")");
  }
  // A run the engine made (status 0, or 1 with failures) is the last
  // backup; a restore of the last backup leaves that one to restore, and a
  // run refused beside another made nothing.
  if (outcome == BackupOutcome::kCompleted && !is_restore_of(pair, last_backup_) &&
      (log_.exit_status() == 0 || log_.exit_status() == 1) && log_.other_run().empty()) {
    last_backup_ = pair;
  }
  // However the action ended, the arrow comes back.
  if (hourglass_) {
    services_.set_hourglass(false);
    hourglass_ = false;
  }
  services_.lock_folders(false);
  busy_ = false;
  return outcome;
}

BackupOutcome BackupAction::run_steps(const DirectoryPair& pair) {
  FileSystem& fs = services_.fs();
  const std::string& from = pair.from;
  const std::string& to = pair.to;

  // Before anything is created or started.
  for (const std::string& folder : {from, to}) {
    if (auto why = folder_refusal(folder, services_.survives_console_code_page(folder))) {
      services_.show_message(*why);
      return BackupOutcome::kFolderRefused;
    }
  }

  // The destination is created first, with its parents, so that a typed
  // path that does not exist yet can be used.
  if (!to.empty() && create_with_parents(fs, to) == CreateWithParentsResult::kCannotCreate) {
    services_.show_error(kCannotCreateDirectory);
    return BackupOutcome::kCannotCreate;
  }

  // Then both folders must exist and differ; a missing source would make
  // the engine empty the backup.
  if (from == to || !fs.directory_exists(from) || !fs.directory_exists(to)) {
    services_.show_message(kSetPathError);
    return BackupOutcome::kRefused;
  }

  // Before any cursor or flag is touched: a script that is not there would
  // leave the wait without an end.
  const std::optional<std::string> script = locate_launcher(services_);
  if (!script) {
    services_.show_message(std::string("Cannot start the launcher script ") + kLauncherName +
                           ": it is neither beside the program, nor in the current "
                           "directory, nor on the search path.");
    return BackupOutcome::kLauncherNotStarted;
  }
  if (auto why = script_path_refusal(*script)) {
    services_.show_message(*why);
    return BackupOutcome::kLauncherNotStarted;
  }

  // What the run would do, before anything is touched; the box is read once,
  // so that the preview, the question and the run agree.
  const bool keep_removed = services_.keep_removed();
  services_.show_status("Checking what this run would do...");
  previewing_ = true;
  const PreviewRun preview =
      services_.run_preview(up_to_last_separator(*script) + kEngineName, from, to, engine_environment(keep_removed));
  const std::optional<PreviewSummary> summary = parse_preview_summary(preview.output);
  if (!preview.started || !summary) {
    services_.show_message(preview_failure_text(preview));
    return BackupOutcome::kPreviewFailed;
  }
  const bool careful = asks_before_any_loss(pair, last_backup_, summary->held);
  if (needs_confirmation(*summary, careful) &&
      !services_.confirm(confirmation_text(*summary, preview.plan.removed(), to, keep_removed),
                         preview.plan.listed())) {
    return BackupOutcome::kDeclined;
  }

  // The hourglass is shown at once, before the files are touched.
  services_.set_hourglass(true);
  hourglass_ = true;
  services_.process_messages();

  // A stale __flag1 would end the wait at once; a failure to delete it (a
  // read-only flag) is ignored. The last run's log goes too, so that the
  // progress counts this run's lines only.
  fs.delete_file(kFlag1Name);
  fs.delete_file(kLogName);
  log_.reset();
  log_offset_ = 0;

  // backup.bat makes __flag1 as a copy of __flag0 once the engine has ended.
  if (const unsigned code = fs.write_file(kFlag0Name, kFlag0Bytes); code != 0) {
    services_.show_error(io_error_text(code));
    return BackupOutcome::kFlagWriteFailed;
  }

  std::string start_error;
  std::unique_ptr<RunningScript> running = services_.start_hidden(
      *script, launcher_arguments(from, to), launcher_environment(from, to, keep_removed), start_error);
  if (running == nullptr) {
    services_.show_message("Cannot start the launcher script: " + start_error);
    return BackupOutcome::kLauncherNotStarted;
  }
  started_ = true;
  started_at_ = services_.date_text() + " " + services_.clock_text();
  services_.show_progress(0, summary->files);
  services_.show_status(progress_text(0, summary->files));

  // The script makes __flag1 when the engine has ended; until then the
  // window keeps answering and shows the log's progress.
  services_.sleep_ms(kFirstPauseMs);
  unsigned waited_after_end = 0;
  while (!fs.file_exists(kFlag1Name)) {
    services_.sleep_ms(kPollPauseMs);
    services_.process_messages();
    follow_log();
    services_.show_progress(log_.copied(), summary->files);
    services_.show_status(progress_text(log_.copied(), summary->files));
    if (fs.file_exists(kFlag1Name)) break;
    if (running->ended()) {
      waited_after_end += kPollPauseMs;
      if (waited_after_end > kNoFlagGraceMs) {
        services_.show_message(std::string("The run ended without its completion flag ") + kFlag1Name +
                               ". See the log with View Log.");
        return BackupOutcome::kEndedWithoutFlag;
      }
    }
  }
  return BackupOutcome::kCompleted;
}

}  // namespace mirtgui
