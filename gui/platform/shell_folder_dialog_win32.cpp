#include <windows.h>
#include <shlobj.h>

#include <vector>

#include "platform/shell_folder_dialog.h"

namespace mirtgui {
namespace {

int CALLBACK select_on_init(HWND dialog, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED) SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, data);
  return 0;
}

// Every visible, enabled top-level window of this thread is disabled while
// the dialog is up, so no second dialog or Backup press can start under it.
BOOL CALLBACK disable_one(HWND window, LPARAM list) {
  if (IsWindowVisible(window) && IsWindowEnabled(window)) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    EnableWindow(window, FALSE);
  }
  return TRUE;
}

}  // namespace

std::optional<std::string> ShellFolderDialog::browse(const std::string& prompt,
                                                     const std::string& preselect) {
  char display_name[MAX_PATH] = {};
  BROWSEINFOA info = {};
  info.hwndOwner = owner_;
  info.pidlRoot = nullptr;  // the top of the shell namespace
  info.pszDisplayName = display_name;
  info.lpszTitle = prompt.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  if (!preselect.empty()) {
    info.lpfn = select_on_init;
    info.lParam = reinterpret_cast<LPARAM>(preselect.c_str());
  }

  std::vector<HWND> disabled;
  EnumThreadWindows(GetCurrentThreadId(), disable_one, reinterpret_cast<LPARAM>(&disabled));
  const UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS);
  LPITEMIDLIST item = SHBrowseForFolderA(&info);
  SetErrorMode(old_mode);
  for (HWND w : disabled) EnableWindow(w, TRUE);
  if (owner_ != nullptr) SetActiveWindow(owner_);

  if (item == nullptr) return std::nullopt;
  char path[MAX_PATH] = {};
  const BOOL ok = SHGetPathFromIDListA(item, path);
  CoTaskMemFree(item);
  if (!ok) return std::string();
  return std::string(path);
}

}  // namespace mirtgui
