#pragma once
// The Backup action's services in the real window: the folder boxes it
// reads, the progress bar and status line it writes, its message boxes,
// cursor and message pump, the file system, and the processes it starts.
// The form creates one with the file system and the program's path, and
// hands it the window and its controls once they exist. Windows only.

#include <windows.h>

#include <string>

#include "backup_action.h"
#include "system_services.h"

namespace mirtgui {

// The form's window and the controls the action reads from and writes to.
struct BackupControls {
  HWND form = nullptr;
  HWND from = nullptr;      // edit_from
  HWND to = nullptr;        // edit_to
  HWND pick_from = nullptr; // Button1, its Select
  HWND pick_to = nullptr;   // Button2
  HWND progress = nullptr;  // ProgressBar1
  HWND status = nullptr;    // Label3
  HWND keep = nullptr;      // check_keep
};

class WindowBackupServices final : public BackupServices {
 public:
  WindowBackupServices(FileSystem& fs, std::string program_path);
  // Before the first run of the action: the controls are created after the
  // form object, so they come later than the rest.
  void attach(const BackupControls& controls) { controls_ = controls; }
  // The cursor the form shows over itself: the hourglass during a run.
  HCURSOR cursor() const { return cursor_; }

  FileSystem& fs() override { return fs_; }
  std::string from_text() override;
  std::string to_text() override;
  bool keep_removed() override;
  void lock_folders(bool locked) override;
  void show_message(const std::string& text) override;
  void show_error(const std::string& message) override;
  void set_hourglass(bool on) override;
  void process_messages() override;
  void sleep_ms(unsigned ms) override;
  std::string program_directory() override;
  std::string current_directory() override;
  std::optional<std::string> search_path(const std::string& name) override;
  PreviewRun run_preview(const std::string& engine, const std::string& from, const std::string& to,
                         const std::vector<EnvironmentEntry>& environment) override;
  bool confirm(const std::string& text, const std::vector<std::string>& lines) override;
  void show_progress(std::optional<std::uint64_t> done, std::uint64_t total) override;
  void show_status(const std::string& text) override;
  std::string clock_text() override;
  std::string date_text() override;
  bool survives_console_code_page(const std::string& text) override;
  std::unique_ptr<RunningScript> start_hidden(const std::string& script_path,
                                              const std::string& arguments,
                                              const std::vector<EnvironmentEntry>& environment,
                                              std::string& error) override;

 private:
  FileSystem& fs_;
  std::string program_path_;
  BackupControls controls_;
  HCURSOR cursor_;
};

}  // namespace mirtgui
