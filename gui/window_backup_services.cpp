/*
 * Implements the Backup action's services on the real window: it reads and writes the form's
 * controls, shows boxes, keeps the cursor the form displays, and wraps system calls for
 * directories, path search, the clock, code pages and processes. Every control method goes through
 * controls_, so attach must run before the action does. Started scripts come back as a
 * ScriptProcess, which the action polls and drops to release the handle.
 */
#include "window_backup_services.h"

#include <commctrl.h>

#include <cstdio>
#include <utility>

#include "application_win32.h"
#include "control_text.h"
#include "platform/code_page.h"
#include "platform/processes.h"
#include "run_question_dialog.h"

namespace mirtgui {
namespace {

// Owns one process handle and closes it once in the destructor, which is why copying is deleted.
class ScriptProcess final : public RunningScript {
 public:
  explicit ScriptProcess(HANDLE process) : process_(process) {}
  ~ScriptProcess() override { CloseHandle(process_); }
  ScriptProcess(const ScriptProcess&) = delete;
  ScriptProcess& operator=(const ScriptProcess&) = delete;
  // A zero timeout makes this a poll: it returns at once, true only when the process has already
  // ended.
  bool ended() override { return WaitForSingleObject(process_, 0) == WAIT_OBJECT_0; }

 private:
  HANDLE process_;
};

HCURSOR system_cursor(bool hourglass) {
  return LoadCursorA(nullptr, MAKEINTRESOURCEA(hourglass ? 32514 : 32512));  // IDC_WAIT : IDC_ARROW
}

}  // namespace

WindowBackupServices::WindowBackupServices(FileSystem& fs, std::string program_path)
    : fs_(fs), program_path_(std::move(program_path)), cursor_(system_cursor(false)) {}

std::string WindowBackupServices::from_text() { return text_of(controls_.from); }

std::string WindowBackupServices::to_text() { return text_of(controls_.to); }

bool WindowBackupServices::keep_removed() { return SendMessageA(controls_.keep, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void WindowBackupServices::lock_folders(bool locked) {
  // The keep box is not in this list, so it stays usable while the folders are locked.
  for (HWND control : {controls_.from, controls_.to, controls_.pick_from, controls_.pick_to}) {
    EnableWindow(control, !locked);
  }
}

void WindowBackupServices::show_message(const std::string& text) {
  MessageBoxA(controls_.form, text.c_str(), kMessageCaption, MB_OK);
}

void WindowBackupServices::show_error(const std::string& message) { show_error_box(controls_.form, message); }

void WindowBackupServices::set_hourglass(bool on) {
  cursor_ = system_cursor(on);
  // A cursor change is shown at once, not at the next mouse move, when the
  // pointer is over the window itself (or a label or the picture, which are
  // transparent to the mouse).
  POINT at;
  // Skipped while a window has the mouse captured; WM_SETCURSOR with HTCLIENT asks the form to set
  // its cursor as for a mouse move over its client area.
  if (GetCapture() == nullptr && GetCursorPos(&at) && WindowFromPoint(at) == controls_.form) {
    SendMessageA(controls_.form, WM_SETCURSOR, reinterpret_cast<WPARAM>(controls_.form), HTCLIENT);
  }
}

void WindowBackupServices::process_messages() { mirtgui::process_messages(controls_.form); }

void WindowBackupServices::sleep_ms(unsigned ms) { Sleep(ms); }

std::string WindowBackupServices::program_directory() { return program_directory_of(program_path_); }

std::string WindowBackupServices::current_directory() {
  char buffer[2048] = {};
  const DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
  // GetCurrentDirectoryA returns the needed size when the buffer is too small, so n >= 2048, like
  // 0 on failure, yields "" rather than a cut path.
  return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

std::optional<std::string> WindowBackupServices::search_path(const std::string& name) {
  char buffer[2048] = {};
  const DWORD n = SearchPathA(nullptr, name.c_str(), nullptr, sizeof buffer, buffer, nullptr);
  // Same rule for SearchPathA: 0 means not found, and a result of at least the buffer size means
  // the path would not fit.
  if (n == 0 || n >= sizeof buffer) return std::nullopt;
  return std::string(buffer, n);
}

PreviewRun WindowBackupServices::run_preview(const std::string& engine, const std::string& from, const std::string& to,
                                             const std::vector<EnvironmentEntry>& environment) {
  // The callback pumps the form's messages and is handed to run_hidden_collecting along with the
  // three arguments.
  return run_hidden_collecting(engine, {from, to, "preview"}, environment,
                               [this] { mirtgui::process_messages(controls_.form); });
}

bool WindowBackupServices::confirm(const std::string& text, const std::vector<std::string>& lines) {
  return ask_before_run(controls_.form, text, lines);
}

void WindowBackupServices::show_progress(std::optional<std::uint64_t> done, std::uint64_t total) {
  if (!done) {
    ShowWindow(controls_.progress, SW_HIDE);
    return;
  }
  // The bar's range is an int: large totals are scaled to it.
  const std::uint64_t scale = total / 0x7FFFFFFF + 1;
  SendMessageA(controls_.progress, PBM_SETRANGE32, 0, static_cast<LPARAM>(total / scale));
  SendMessageA(controls_.progress, PBM_SETPOS, static_cast<WPARAM>(*done / scale), 0);
  ShowWindow(controls_.progress, SW_SHOWNA);
}

void WindowBackupServices::show_status(const std::string& text) {
  // The label is rewritten only when its text differs, so repeating a status sets nothing.
  if (text_of(controls_.status) != text) set_text_of(controls_.status, text);
}

std::string WindowBackupServices::clock_text() {
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  char text[8];
  // The % 100 keeps each field at two digits, so "HH:MM" always fits the 8-byte buffer; 9:05 gives
  // "09:05".
  std::snprintf(text, sizeof text, "%02u:%02u", static_cast<unsigned>(now.wHour) % 100,
                static_cast<unsigned>(now.wMinute) % 100);
  return text;
}

std::string WindowBackupServices::date_text() {
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  char text[16];
  // Each field is likewise bounded to its width, so "YYYY-MM-DD" always fits in 16 bytes.
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", static_cast<unsigned>(now.wYear) % 10000,
                static_cast<unsigned>(now.wMonth) % 100, static_cast<unsigned>(now.wDay) % 100);
  return text;
}

bool WindowBackupServices::survives_console_code_page(const std::string& text) {
  // The script's new console starts in the system's OEM code page.
  return round_trips_through(text, GetACP(), GetOEMCP());
}

std::unique_ptr<RunningScript> WindowBackupServices::start_hidden(const std::string& script_path,
                                                                  const std::string& arguments,
                                                                  const std::vector<EnvironmentEntry>& environment,
                                                                  std::string& error) {
  // Through CreateProcess rather than WinExec, so that the action can see
  // the script's process end.
  HANDLE process = start_script_hidden(script_path, arguments, environment, error);
  if (process == nullptr) return nullptr;
  return std::make_unique<ScriptProcess>(process);
}

}  // namespace mirtgui
