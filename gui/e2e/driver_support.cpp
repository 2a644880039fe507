/*
 * Helpers for end-to-end tests that drive a Win32 GUI program from outside its process. Gui starts
 * the program, waits for its main form and owns the process handles until destruction. The free
 * functions find windows by process, class or text, read and set control text, handle message
 * boxes, and point a file extension at Notepad so opened files can be inspected. Every wait goes
 * through wait_for, which polls a condition until a deadline.
 */
#include "driver_support.h"

#include <cstdarg>

#include "platform/win32/process_start.h"

namespace e2e {

int failures = 0;
// Executable path that ini_path derives the settings file path from.
std::string g_exe;
std::string g_cwd;

// Drops the last four characters and appends ".ini", so "C:\t\app.exe" gives "C:\t\app.ini"; this
// assumes a four-character extension.
std::string ini_path() { return g_exe.substr(0, g_exe.size() - 4) + ".ini"; }

// Indents each note by two spaces and flushes at once, so the line is printed even if the test
// later hangs.
void note(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::printf("  ");
  std::vprintf(format, args);
  std::printf("\n");
  std::fflush(stdout);
  va_end(args);
}

// Builds an [option] section with CRLF line endings; keep_removed is written as "1" or "0".
std::string ini_text(const std::string& from, const std::string& to, const std::string& last_from,
                     const std::string& last_to, bool keep_removed) {
  return "[option]\r\ndir_from=" + from + "\r\ndir_to=" + to + "\r\nlast_backup_from=" + last_from +
         "\r\nlast_backup_to=" + last_to + "\r\nkeep_removed=" + (keep_removed ? "1" : "0") + "\r\n";
}

// The condition is tested before the deadline, so even a zero timeout evaluates it once; it is
// polled every 50 ms after that.
bool wait_for(const std::function<bool()>& condition, DWORD timeout_ms) {
  const ULONGLONG end = GetTickCount64() + timeout_ms;
  for (;;) {
    if (condition()) return true;
    if (GetTickCount64() >= end) return false;
    Sleep(50);
  }
}

bool Gui::start(const std::string& exe, const std::string& cwd) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  // The executable path is quoted so spaces in it survive; CreateProcessA may write into the
  // command buffer, so a mutable copy is passed.
  std::string command = "\"" + exe + "\"";
  if (!mirt::win32::start_process([&] {
        return CreateProcessA(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, cwd.c_str(), &startup,
                              &process);
      })) {
    E2E_CHECK(false, "CreateProcess(%s): error %lu", exe.c_str(), GetLastError());
    return false;
  }
  const DWORD pid = process.dwProcessId;
  // Polls for up to 15 s; form is reset on each pass so a window that vanished is not kept, and
  // the last TForm1 found must also be visible.
  wait_for(
      [&] {
        form = nullptr;
        for (HWND w : windows_of(pid, "TForm1")) form = w;
        return form != nullptr && IsWindowVisible(form);
      },
      15000);
  E2E_CHECK(form != nullptr, "no window of %s appeared", exe.c_str());
  if (form == nullptr) return false;
  // Gives the form's message loop up to 5 s to go idle, so later posted messages are processed.
  WaitForInputIdle(process.hProcess, 5000);
  return true;
}

bool Gui::running() const {
  // A zero-timeout wait returns WAIT_TIMEOUT only while the process has not exited.
  return process.hProcess != nullptr && WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT;
}

// Returns -1 if the process is still alive after timeout_ms, otherwise its exit code; with no form
// it only waits.
int Gui::close_and_wait(DWORD timeout_ms) {
  if (form != nullptr) PostMessageA(form, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(process.hProcess, timeout_ms) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  return static_cast<int>(code);
}

// Kills a still-running program with exit code 99, then releases both handles taken by start.
Gui::~Gui() {
  if (process.hProcess == nullptr) return;
  if (running()) TerminateProcess(process.hProcess, 99);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

HWND control(HWND form, int id) { return GetDlgItem(form, id); }

std::string text_of(HWND window) {
  const LRESULT length = SendMessageA(window, WM_GETTEXTLENGTH, 0, 0);
  // Reserves one extra character for the terminator, then trims to the count WM_GETTEXT actually
  // copied.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  const LRESULT n = SendMessageA(window, WM_GETTEXT, static_cast<WPARAM>(text.size()),
                                 reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(n));
  return text;
}

void set_text(HWND window, const std::string& text) {
  SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

std::string class_of(HWND window) {
  char name[256] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

RECT client_rect_in(HWND parent, HWND child) {
  RECT r = {};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void click(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }

namespace {
// Carries the process and class filter into collect through the LPARAM and gathers the matches.
struct Search {
  DWORD pid;
  const char* cls;
  std::vector<HWND> found;
};

BOOL CALLBACK collect(HWND w, LPARAM l) {
  auto* s = reinterpret_cast<Search*>(l);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  // Always returns TRUE so every top-level window is examined.
  if (pid == s->pid && class_of(w) == s->cls) s->found.push_back(w);
  return TRUE;
}

struct TextSearch {
  std::string text;
  HWND found;
};

BOOL CALLBACK match_text(HWND w, LPARAM l) {
  auto* s = reinterpret_cast<TextSearch*>(l);
  if (text_of(w) == s->text) {
    s->found = w;
    // Returning FALSE stops the enumeration at the first child whose text matches exactly.
    return FALSE;
  }
  return TRUE;
}
}  // namespace

std::vector<HWND> windows_of(DWORD pid, const char* cls) {
  Search s{pid, cls, {}};
  EnumWindows(collect, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

// Keeps the last visible window whose class and caption match; returns null if none appears before
// the timeout.
HWND wait_for_window(DWORD pid, const char* cls, const std::string& caption, DWORD timeout_ms) {
  HWND found = nullptr;
  wait_for(
      [&] {
        for (HWND w : windows_of(pid, cls)) {
          if (IsWindowVisible(w) && text_of(w) == caption) found = w;
        }
        return found != nullptr;
      },
      timeout_ms);
  return found;
}

HWND child_with_text(HWND parent, const std::string& text) {
  TextSearch s{text, nullptr};
  EnumChildWindows(parent, match_text, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

HWND wait_for_box(const Gui& gui, const std::string& caption, DWORD timeout_ms) {
  // Message boxes are dialogs of the standard "#32770" class owned by the program's process.
  return wait_for_window(gui.process.dwProcessId, "#32770", caption, timeout_ms);
}

std::string box_text(HWND box) { return text_of(GetDlgItem(box, 0xFFFF)); }

// Reports true only when a visible icon-style Static child actually holds an icon handle.
bool box_has_icon(HWND box) {
  bool icon = false;
  EnumChildWindows(
      box,
      [](HWND w, LPARAM l) -> BOOL {
        const LONG style = GetWindowLongA(w, GWL_STYLE);
        // Wine keeps the icon control in every box; without an icon it holds none.
        if (_stricmp(class_of(w).c_str(), "Static") == 0 && (style & SS_TYPEMASK) == SS_ICON &&
            IsWindowVisible(w) && SendMessageA(w, STM_GETICON, 0, 0) != 0) {
          *reinterpret_cast<bool*>(l) = true;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&icon));
  return icon;
}

void press_ok(HWND box) {
  // Waits for the box to be destroyed so the next lookup cannot find the old box.
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  wait_for([&] { return !IsWindow(box); }, 5000);
}

bool file_exists(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  // Missing paths and directories both give false.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string join(const std::string& dir, const std::string& name) {
  // Adds a backslash only when dir does not already end with one; an empty dir gives "\name".
  if (!dir.empty() && dir.back() == '\\') return dir + name;
  return dir + "\\" + name;
}

std::vector<HWND> notepads() {
  std::vector<HWND> found;
  EnumWindows(
      [](HWND w, LPARAM l) -> BOOL {
        if (class_of(w) == "Notepad") reinterpret_cast<std::vector<HWND>*>(l)->push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// Maps the extension to file_class, then sets that class's open command to Notepad with the file
// path quoted; both value sizes include the terminating NUL.
void open_in_notepad(const std::string& extension, const std::string& file_class) {
  HKEY key;
  RegCreateKeyA(HKEY_CLASSES_ROOT, extension.c_str(), &key);
  RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(file_class.c_str()),
                 static_cast<DWORD>(file_class.size() + 1));
  RegCloseKey(key);
  const char command[] = "notepad.exe \"%1\"";
  RegCreateKeyA(HKEY_CLASSES_ROOT, (file_class + "\\shell\\open\\command").c_str(), &key);
  RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command), sizeof command);
  RegCloseKey(key);
}

// Waits up to 15 s for a Notepad window whose title contains name; when several match, the last
// one found is returned.
HWND wait_for_notepad_with(const std::string& name) {
  HWND viewer = nullptr;
  wait_for(
      [&] {
        viewer = nullptr;
        for (HWND w : notepads()) {
          if (text_of(w).find(name) != std::string::npos) viewer = w;
        }
        return viewer != nullptr;
      },
      15000);
  return viewer;
}

// Closes every Notepad window on the desktop, not only ones the test opened.
void close_notepads() {
  for (HWND w : notepads()) PostMessageA(w, WM_CLOSE, 0, 0);
  wait_for([] { return notepads().empty(); }, 5000);
}

// Reads the Edit child as wide text so characters outside the ANSI code page survive; gives an
// empty string if there is no Edit child.
std::wstring notepad_text(HWND notepad) {
  HWND edit = FindWindowExA(notepad, nullptr, "Edit", nullptr);
  if (edit == nullptr) return std::wstring();
  const LRESULT length = SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const LRESULT got = SendMessageW(edit, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(got));
  return text;
}

}  // namespace e2e
