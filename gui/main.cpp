// mirtGUI's start-up: build the real services, create Form1, run the message
// loop, and show an error met while the window was destroyed.
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include "Unit1.h"
#include "application_win32.h"
#include "platform/real_file_system.h"
#include "platform/real_profile_store.h"

namespace {

int run_program(HINSTANCE instance, int show_command) {
  // The settings file is named after the program's path: without it, the
  // profile functions would fall back to the Windows directory.
  const std::string program = mirtgui::program_path();
  if (program.empty()) {
    MessageBoxA(nullptr, "GetModuleFileName: the program's path does not fit its buffer.",
                "mirtGUI", MB_OK | MB_ICONERROR);
    return 1;
  }
  mirtgui::RealFileSystem fs;
  mirtgui::RealProfileStore profile;
  mirtgui::TForm1 form(instance, {fs, profile, program});
  if (!mirtgui::TForm1::RegisterFormClass(instance) || form.Show(show_command) == nullptr) {
    return 1;
  }
  const int status = mirtgui::run_message_loop(form.Handle());
  if (form.PendingError()) mirtgui::show_error_box(nullptr, *form.PendingError());
  return status;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show_command) {
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  // The shell's folder dialog and ShellExecute want COM set up on the
  // calling thread, in a single-threaded apartment, before their first call.
  const HRESULT ole = OleInitialize(nullptr);
  const int status = run_program(instance, show_command);
  if (SUCCEEDED(ole)) OleUninitialize();
  return status;
}
