#pragma once
// The shell's browse-for-folder dialog, owned by the window, with the prompt
// above the tree and the remembered folder selected. Windows only.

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
