#include "folder_picker.h"

namespace mirtgui {

bool select_directory(FolderDialog& dialog, FileSystem& fs, const std::string& prompt,
                      std::string& remembered) {
  if (!remembered.empty() && !fs.directory_exists(remembered)) remembered.clear();
  std::optional<std::string> chosen = dialog.browse(prompt, remembered);
  if (!chosen) return false;
  remembered = *chosen;
  return true;
}

}  // namespace mirtgui
