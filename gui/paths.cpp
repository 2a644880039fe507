/*
 * Cuts path texts at their last '\' or ':' and creates a chain of directories by recursing on that
 * cut. Parents are created before their children, and a failure anywhere stops the walk.
 */
#include "paths.h"

namespace mirtgui {

std::string up_to_last_separator(const std::string& path) {
  const std::size_t at = path.find_last_of("\\:");
  return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

CreateWithParentsResult create_with_parents(FileSystem& fs, const std::string& text) {
  if (text.empty()) return CreateWithParentsResult::kCannotCreate;
  std::string dir = text;
  if (dir.back() == '\\') dir.pop_back();
  // After the pop, a text still ending in a separator is its own cut, for example "C:\\\\"
  // becoming "C:\\". Recursing on it would never end.
  if (dir.size() < 3 || fs.directory_exists(dir) || up_to_last_separator(dir) == dir) {
    return CreateWithParentsResult::kDone;
  }
  // For "bak" the cut is "", whose call returns kCannotCreate before any directory is made.
  const CreateWithParentsResult parent = create_with_parents(fs, up_to_last_separator(dir));
  if (parent != CreateWithParentsResult::kDone) return parent;  // no child without its parent
  return fs.create_directory(dir) ? CreateWithParentsResult::kDone
                                  : CreateWithParentsResult::kNotCreated;
}

}  // namespace mirtgui
