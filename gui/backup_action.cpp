#include "backup_action.h"

#include "error_box.h"

namespace mirtgui {

std::string extract_file_path(const std::string& path) {
  const std::size_t at = path.find_last_of("\\:");
  return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

ForceDirectoriesResult force_directories(FileSystem& fs, const std::string& text) {
  if (text.empty()) return ForceDirectoriesResult::kCannotCreate;
  std::string dir = text;
  if (dir.back() == '\\') dir.pop_back();
  if (dir.size() < 3 || fs.directory_exists(dir) || extract_file_path(dir) == dir) {
    return ForceDirectoriesResult::kDone;
  }
  const ForceDirectoriesResult parent = force_directories(fs, extract_file_path(dir));
  if (parent != ForceDirectoriesResult::kDone) return parent;  // "and" stops at a failure
  return fs.create_directory(dir) ? ForceDirectoriesResult::kDone
                                  : ForceDirectoriesResult::kNotCreated;
}

std::vector<EnvironmentEntry> launcher_environment(const std::string& from,
                                                   const std::string& to) {
  return {{kFromVariable, engine_argument(from)}, {kToVariable, engine_argument(to)}};
}

std::optional<std::string> locate_launcher(BackupServices& services) {
  FileSystem& fs = services.fs();
  for (const std::string& dir : {services.program_directory(), services.current_directory()}) {
    if (dir.empty()) continue;
    const std::string candidate =
        dir.back() == '\\' ? dir + kLauncherName : dir + "\\" + kLauncherName;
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
  return "The preview of this run was refused (mirt exit status " +
         std::to_string(preview.exit_status) + "): " + why + " Nothing was started.";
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
  // Step 1.
  if (busy_) return BackupOutcome::kAlreadyBusy;
  busy_ = true;
  started_ = false;
  previewing_ = false;
  const BackupOutcome outcome = run_steps();
  if (previewing_ && !started_) services_.show_status("Not started.");
  // Presses of Backup that were queued while the window did not answer (the
  // first pause, or the last poll) still find the action busy.
  if (started_) {
    services_.process_messages();
    follow_log();
    services_.show_progress(std::nullopt, 0);
    services_.show_status(outcome_text(log_, services_.clock_text()));
  }
  // Step 11, and the restore "however the action ends".
  if (hourglass_) {
    services_.set_hourglass(false);
    hourglass_ = false;
  }
  busy_ = false;
  return outcome;
}

BackupOutcome BackupAction::run_steps() {
  FileSystem& fs = services_.fs();

  // Before anything is created or started.
  for (const std::string& folder : {services_.from_text(), services_.to_text()}) {
    if (auto why = folder_refusal(folder, services_.survives_console_code_page(folder))) {
      services_.show_message(*why);
      return BackupOutcome::kFolderRefused;
    }
  }

  // Step 2.
  const std::string to_for_create = services_.to_text();
  if (!to_for_create.empty() &&
      force_directories(fs, to_for_create) == ForceDirectoriesResult::kCannotCreate) {
    services_.show_error(kCannotCreateDirectory);
    return BackupOutcome::kCannotCreate;
  }

  // Step 3.
  const std::string from = services_.from_text();
  const std::string to = services_.to_text();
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

  // What the run would do, before anything is touched.
  services_.show_status("Checking what this run would do...");
  previewing_ = true;
  const PreviewRun preview =
      services_.run_preview(extract_file_path(*script) + kEngineName, from, to);
  const std::optional<PreviewSummary> summary = parse_preview_summary(preview.output);
  if (!preview.started || !summary) {
    services_.show_message(preview_failure_text(preview));
    return BackupOutcome::kPreviewFailed;
  }
  if (needs_confirmation(*summary) && !services_.confirm(confirmation_text(*summary, to))) {
    return BackupOutcome::kDeclined;
  }

  // Step 4: the texts fetched afresh.
  const std::vector<EnvironmentEntry> environment =
      launcher_environment(services_.from_text(), services_.to_text());

  // Step 5.
  services_.set_hourglass(true);
  hourglass_ = true;
  services_.process_messages();

  // Step 6: a failure (a read-only stale flag) is ignored. The last run's
  // log goes too, so that the progress counts this run's lines only.
  fs.delete_file(kFlag1Name);
  fs.delete_file(kLogName);
  log_.reset();
  log_offset_ = 0;

  // Step 7.
  if (const unsigned code = fs.write_file(kFlag0Name, kFlag0Bytes); code != 0) {
    services_.show_error(framework_io_error_text(code));
    return BackupOutcome::kFlagWriteFailed;
  }

  // Step 8.
  std::string start_error;
  std::unique_ptr<RunningScript> running =
      services_.start_hidden(*script, environment, start_error);
  if (running == nullptr) {
    services_.show_message("Cannot start the launcher script: " + start_error);
    return BackupOutcome::kLauncherNotStarted;
  }
  started_ = true;
  services_.show_progress(0, summary->files);
  services_.show_status(progress_text(0, summary->files));

  // Steps 9 and 10.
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
        services_.show_message(std::string("The run ended without its completion flag ") +
                               kFlag1Name + ". See the log with View Log.");
        return BackupOutcome::kEndedWithoutFlag;
      }
    }
  }
  return BackupOutcome::kCompleted;
}

}  // namespace mirtgui
