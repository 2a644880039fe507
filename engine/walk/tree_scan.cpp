#include "walk/tree_scan.h"

#include <cstring>
#include <string>

#include "names/names.h"

namespace mirt {

bool needs_walk(PathBuffer& dir, FileSystem& fs, std::size_t longest) {
  if (longest > 0 && dir.size() > longest) return true;
  std::string ignored;
  const std::unique_ptr<Listing> listing = fs.open_listing(dir.c_str(), &ignored);
  if (!listing) return true;
  DirEntry entry{};
  for (;;) {
    switch (listing->next(&entry, &ignored)) {
      case Listing::Found::end:
        return false;
      case Listing::Found::failed:
      case Listing::Found::refused:
      case Listing::Found::left_out:
        return true;
      case Listing::Found::entry:
        break;
    }
    if (entry.is_link) return true;
    if (is_dot_entry(entry.name)) continue;
    // The name and the separator before it.
    if (longest > 0 && dir.size() + 1 + std::strlen(entry.name) > longest) return true;
    if (!entry.is_directory) continue;
    const std::size_t length = dir.size();
    if (!dir.push(entry.name)) return true;
    const bool found = needs_walk(dir, fs, longest);
    dir.cut(length);
    if (found) return true;
  }
}

}  // namespace mirt
