#pragma once
// The bookkeeping around the shell's browse-for-folder dialog: the
// remembered folder, forgotten once it no longer exists, and the chosen path.

#include <cstddef>
#include <optional>
#include <string>

#include "system_services.h"

namespace mirtgui {

inline constexpr char kPickerPrompt[] = "Select Dir";
// SHGetPathFromIDListA fills a MAX_PATH buffer: 259 characters and the zero.
inline constexpr std::size_t kPickerPathMax = 259;

// The shell dialog itself. Exists so the bookkeeping can be tested without
// a desktop; the real one is platform/shell_folder_dialog_win32.cpp.
class FolderDialog {
 public:
  virtual ~FolderDialog() = default;
  // Shows the dialog with `prompt` above the tree and `preselect` selected
  // when not empty. The chosen file-system path (at most kPickerPathMax
  // characters), or std::nullopt when the user cancelled.
  virtual std::optional<std::string> browse(const std::string& prompt,
                                            const std::string& preselect) = 0;
};

// Runs the picker for one button. `remembered` is that button's remembered
// folder: emptied first when it is no longer an existing directory (and it
// stays empty on cancel), replaced by the chosen path on confirmation.
// True when a folder was chosen.
bool select_directory(FolderDialog& dialog, FileSystem& fs, const std::string& prompt,
                      std::string& remembered);

}  // namespace mirtgui
