#include "support/tree_snapshot.h"

#include <sstream>

#include "support/temp_tree.h"

namespace mirt::test {

std::map<std::string, std::string> snapshot(const std::filesystem::path& root) {
  std::map<std::string, std::string> entries;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::file_status status = it->symlink_status();
    std::ostringstream line;
    line << static_cast<int>(status.type()) << ' ' << static_cast<unsigned>(status.permissions());
    if (fs::is_symlink(status)) {
      line << " -> " << fs::read_symlink(it->path()).string();
    } else if (fs::is_regular_file(status)) {
      line << ' ' << it->file_size() << ' ' << it->last_write_time().time_since_epoch().count() << ' '
           << read_file(it->path());
    }
    entries[it->path().lexically_relative(root).generic_string()] = line.str();
  }
  return entries;
}

std::set<std::string> entry_paths(const std::filesystem::path& root) {
  std::set<std::string> paths;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
    paths.insert(entry.path().lexically_relative(root).generic_string());
  return paths;
}

std::size_t paths_gone(const std::set<std::string>& before, const std::set<std::string>& after) {
  std::size_t gone = 0;
  for (const std::string& path : before) gone += after.count(path) == 0 ? 1 : 0;
  return gone;
}

}  // namespace mirt::test
