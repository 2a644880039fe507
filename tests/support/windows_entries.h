#pragma once
// Windows-only fixture entries: attributes and directory links.

#include <windows.h>

#include "support/temp_tree.h"

namespace mirt::test {

// INVALID_FILE_ATTRIBUTES when the entry is not there.
DWORD attributes(const fs::path& path);
void add_attributes(const fs::path& path, DWORD added);

// Removes a tree with paths past MAX_PATH, which the library's own tree
// removal cannot reach.
void remove_long_tree(const fs::path& root);

// A directory link to target for the test's lifetime; the test fails when
// the platform cannot make one. It is removed as a link at the end, which the
// library's tree removal cannot be trusted to do.
class DirectoryLink {
 public:
  DirectoryLink(const fs::path& link, const fs::path& target);
  ~DirectoryLink();
  DirectoryLink(const DirectoryLink&) = delete;
  DirectoryLink& operator=(const DirectoryLink&) = delete;

 private:
  void make(const fs::path& target);
  fs::path link_;
};

}  // namespace mirt::test
