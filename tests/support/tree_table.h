#pragma once
// A small directory tree written as a table, and a tree read back the same
// way, for tests whose expected outcome is itself such a table: each
// relative path maps to the file's bytes, or to kDirectoryEntry.

#include <filesystem>
#include <map>
#include <string>

namespace mirt::test {

using TreeTable = std::map<std::filesystem::path, std::string>;
inline constexpr char kDirectoryEntry[] = "<dir>";

// Creates `root` (its parent must exist) and every entry of the table; a
// directory that is already there is kept. Throws std::runtime_error (or
// std::filesystem::filesystem_error) when an entry cannot be made.
void make_tree(const std::filesystem::path& root, const TreeTable& table);
// Every entry below `root`, at any depth; empty when `root` cannot be listed.
TreeTable read_tree(const std::filesystem::path& root);

}  // namespace mirt::test
