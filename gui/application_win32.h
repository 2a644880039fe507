#pragma once
// The program around the form: its path, the message loop, "handle pending
// messages" and the standard error box. Windows only.

#include <windows.h>

#include <string>

namespace mirtgui {

// The program's own full path (GetModuleFileNameA); "" when it does not fit
// the 2048-byte path buffer.
std::string program_path();

// The directory of the program at `program_path`, without a trailing
// backslash; "" when the path has none.
std::string program_directory_of(const std::string& program_path);

// Runs the message loop until WM_QUIT; keyboard navigation (Tab, arrows)
// goes through IsDialogMessage for `form`. Returns WM_QUIT's exit code.
int run_message_loop(HWND form);

// Handles every pending message, so the window answers during a long wait,
// and returns when none is left (WM_QUIT is put back for the main loop).
void process_messages(HWND form);

// The program's standard error box: caption from the program's file name,
// the message with a full stop, OK and the error icon.
void show_error_box(HWND owner, const std::string& message);

}  // namespace mirtgui
