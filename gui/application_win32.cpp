/*
 * Holds the program's path helpers, the main message loop and its pump-during-a-wait twin, and the
 * standard error box. Both loops share one dispatch step that routes keys through IsDialogMessageA
 * for the form.
 */
#include "application_win32.h"

#include "error_box.h"

namespace mirtgui {
namespace {

// One message, the way the main loop handles it. False for WM_QUIT.
bool dispatch(HWND form, MSG& msg) {
  if (msg.message == WM_QUIT) return false;
  // A null or destroyed form skips IsDialogMessageA; a message it has taken (Tab, arrows) is not
  // translated or dispatched a second time.
  if (form == nullptr || !IsWindow(form) || !IsDialogMessageA(form, &msg)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return true;
}

}  // namespace

std::string program_path() {
  char buffer[2048] = {};
  const DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  // n equal to the buffer size means the path was cut short, so it is dropped.
  if (n == 0 || n >= sizeof buffer) return std::string();
  return std::string(buffer, n);
}

std::string program_directory_of(const std::string& program_path) {
  const std::size_t cut = program_path.find_last_of('\\');
  return cut == std::string::npos ? std::string() : program_path.substr(0, cut);
}

int run_message_loop(HWND form) {
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) dispatch(form, msg);
  return static_cast<int>(msg.wParam);
}

void process_messages(HWND form) {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (!dispatch(form, msg)) {
      // Posting WM_QUIT again hands it back to run_message_loop, so a wait does not swallow the
      // exit.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
  }
}

void show_error_box(HWND owner, const std::string& message) {
  MessageBoxA(owner, error_box_text(message).c_str(), error_box_caption(program_path()).c_str(),
              MB_OK | MB_ICONERROR);
}

}  // namespace mirtgui
