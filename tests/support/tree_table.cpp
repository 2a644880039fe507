#include "support/tree_table.h"

#include <stdexcept>

#include "support/temp_tree.h"

namespace mirt::test {

namespace {

void read_below(const fs::path& dir, const fs::path& relative, TreeTable& table) {
  std::error_code unlisted;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, unlisted)) {
    const fs::path child = relative / entry.path().filename();
    if (entry.is_directory()) {
      table[child] = kDirectoryEntry;
      read_below(entry.path(), child, table);
    } else {
      table[child] = read_file(entry.path());
    }
  }
}

// A directory that is already there counts as made.
void make_directory(const fs::path& path) {
  std::error_code error;
  if (!fs::create_directory(path, error) && error && !fs::is_directory(path)) {
    throw std::runtime_error("cannot create " + path.string() + ": " + error.message());
  }
}

}  // namespace

void make_tree(const fs::path& root, const TreeTable& table) {
  make_directory(root);
  // The table's order puts every directory before what it holds.
  for (const auto& [relative, content] : table) {
    if (content == kDirectoryEntry) {
      make_directory(root / relative);
    } else {
      write_file(root / relative, content);
    }
  }
}

TreeTable read_tree(const fs::path& root) {
  TreeTable table;
  read_below(root, {}, table);
  return table;
}

}  // namespace mirt::test
