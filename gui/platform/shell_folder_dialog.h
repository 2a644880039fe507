#pragma once
// The shell's browse-for-folder dialog as FileCtrl.SelectDirectory shows it
// (Part 2.1, picker steps 2-4), Windows only.

#include <windows.h>

#include "folder_picker.h"

namespace mirtgui {

class ShellFolderDialog final : public FolderDialog {
 public:
  explicit ShellFolderDialog(HWND owner) : owner_(owner) {}
  std::optional<std::string> browse(const std::string& prompt,
                                    const std::string& preselect) override;

 private:
  HWND owner_;
};

}  // namespace mirtgui
