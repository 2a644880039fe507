#pragma once
// Helpers of the end-to-end test driver: a 64-bit Windows console program,
// run by wine64 in the same prefix and on the same X display as mirtGUI.exe,
// that starts the window, finds it by its caption and works it the way a
// user would (WM_SETTEXT, BM_CLICK, WM_CLOSE).

#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace e2e {

// The scenario's private copy of mirtGUI.exe and its current directory.
extern std::string g_exe;
extern std::string g_cwd;
// The settings file beside g_exe.
std::string ini_path();
// The settings file's text as the window writes it: the folder boxes, the
// last pair it backed up, then whether the keep box is ticked.
std::string ini_text(const std::string& from, const std::string& to, const std::string& last_from = "",
                     const std::string& last_to = "", bool keep_removed = true);

// Failed checks are counted and printed; the driver's exit status is their
// number, so ctest shows every failure of a scenario at once.
extern int failures;

#define E2E_CHECK(cond, ...)                                            \
  do {                                                                  \
    if (!(cond)) {                                                      \
      ++::e2e::failures;                                                \
      std::printf("FAIL %s:%d: %s: ", __FILE__, __LINE__, #cond);       \
      std::printf(__VA_ARGS__);                                         \
      std::printf("\n");                                                \
      std::fflush(stdout);                                              \
    }                                                                   \
  } while (0)

void note(const char* format, ...);

// Polls `condition` every 50 ms until it holds or `timeout_ms` passes.
bool wait_for(const std::function<bool()>& condition, DWORD timeout_ms);

// A mirtGUI.exe process started by the driver.
struct Gui {
  PROCESS_INFORMATION process = {};
  HWND form = nullptr;

  // Starts `exe` with `cwd` as its current directory and waits for its
  // window. False (and a failure counted) when no window appears.
  bool start(const std::string& exe, const std::string& cwd);
  // WM_CLOSE, then waits for the process to end. Its exit code, or -1.
  int close_and_wait(DWORD timeout_ms = 10000);
  bool running() const;
  ~Gui();
};

HWND control(HWND form, int id);
std::string text_of(HWND window);  // WM_GETTEXT, works across processes
void set_text(HWND window, const std::string& text);
std::string class_of(HWND window);
RECT client_rect_in(HWND parent, HWND child);  // child's rect in parent's client coordinates
void click(HWND button);  // PostMessage BM_CLICK: does not block on the handler's boxes

// Top-level windows of `pid` with window class `cls` (e.g. "#32770").
std::vector<HWND> windows_of(DWORD pid, const char* cls);
// The first of those whose caption is `caption`, waiting up to timeout_ms.
HWND wait_for_window(DWORD pid, const char* cls, const std::string& caption, DWORD timeout_ms);
// A child (at any depth) whose text is `text`, or nullptr.
HWND child_with_text(HWND parent, const std::string& text);

// A message box of the program (class #32770) captioned `caption`.
HWND wait_for_box(const Gui& gui, const std::string& caption, DWORD timeout_ms = 10000);
// The text of a message box (its static control 0xFFFF).
std::string box_text(HWND box);
// True when the box shows an icon (an SS_ICON static holding one).
bool box_has_icon(HWND box);
// Closes a box with its OK button and waits until it has gone.
void press_ok(HWND box);

// The driver's paths are texts in the ANSI code page, as the window takes
// them; the support library's file helpers (tests/support) take them
// through ansi_path.
bool file_exists(const std::string& path);
std::string join(const std::string& dir, const std::string& name);

// Notepad windows anywhere (the shell's "open" for a .txt starts notepad).
std::vector<HWND> notepads();
// Files ending in `extension` open in notepad, which shows their name in its
// caption. A fresh Wine prefix has no .txt association, so the test makes
// one.
void open_in_notepad(const std::string& extension, const std::string& file_class);
// A notepad window whose caption holds `name`, waiting up to 15 s.
HWND wait_for_notepad_with(const std::string& name);
void close_notepads();
// The text a notepad window shows, as the characters it read the file as.
std::wstring notepad_text(HWND notepad);

}  // namespace e2e
