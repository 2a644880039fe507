#pragma once
// Form1, the main window, on raw Win32: class TForm1, its controls and its
// handlers keep the names users and scripts know the window by. The window
// procedure only dispatches; what can be decided without a window lives in
// settings.h, folder_picker.h, error_box.h and backup_action.h, and the
// Backup action's window side in window_backup_services.h.

#include <windows.h>

#include <optional>
#include <string>

#include "backup_action.h"
#include "system_services.h"
#include "window_backup_services.h"

namespace mirtgui {

class TForm1 final {
 public:
  // The services the form runs on. Exists so the form's dependencies are
  // visible in one place; WinMain builds the real ones.
  struct Services {
    FileSystem& fs;
    ProfileStore& profile;
    std::string program_path;
  };

  TForm1(HINSTANCE instance, Services services);
  ~TForm1();
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // Registers the window class once per process. False when refused.
  static bool RegisterFormClass(HINSTANCE instance);
  // Creates the window (FormCreate runs during creation), centres it on the
  // screen, shows it and puts the focus on Button1. nullptr on failure.
  HWND Show(int show_command);
  HWND Handle() const { return handle_; }
  // An error met while the window was destroyed (a settings write): shown
  // by WinMain after the window has gone.
  const std::optional<std::string>& PendingError() const { return pending_error_; }

  // Controls.
  HWND Label1 = nullptr;
  HWND Label2 = nullptr;
  HWND Image1 = nullptr;
  HWND Button1 = nullptr;
  HWND edit_from = nullptr;
  HWND edit_to = nullptr;
  HWND Button2 = nullptr;
  HWND cmdBackup = nullptr;
  HWND Button3 = nullptr;
  HWND Button4 = nullptr;
  HWND check_keep = nullptr;
  // The run's progress and how it ended, in the free space below Image1.
  HWND ProgressBar1 = nullptr;
  HWND Label3 = nullptr;

  // Handlers.
  void FormCreate();
  void FormDestroy();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();
  void cmdBackupClick();

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT OnMessage(UINT message, WPARAM w, LPARAM l);
  void OnCreate();
  void OnCommand(int id, int code);
  void OnDrawItem(const DRAWITEMSTRUCT& item);
  LRESULT OnCtlColorStatic(HDC dc);
  bool OnSetCursor(HWND over, int hit_test);
  void OnActivate(bool active);
  void OnClose();
  void CreateControls();

  HINSTANCE instance_;
  Services services_;
  HWND handle_ = nullptr;
  HFONT font_ = nullptr;
  HBITMAP logo_ = nullptr;
  HWND tooltip_ = nullptr;
  HWND last_focus_ = nullptr;
  // The folders last chosen with Button1 and Button2; not saved.
  std::string picker_dir_from_;
  std::string picker_dir_to_;
  std::optional<std::string> pending_error_;
  // The Backup action, on services of its own that are handed the controls
  // once they exist (OnCreate).
  WindowBackupServices backup_services_{services_.fs, services_.program_path};
  BackupAction backup_{backup_services_};
  // WM_CLOSE during a run: the window closes when the wait has ended.
  bool close_pending_ = false;
};

}  // namespace mirtgui
