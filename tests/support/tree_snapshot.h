#pragma once
// An account of a directory tree written without the engine's code, so that
// "the destination mirrors the source" is judged independently: every
// entry's relative path, kind, permission bits, size, last-write time,
// contents and link target.

#include <cstddef>
#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace mirt::test {

std::map<std::string, std::string> snapshot(const std::filesystem::path& root);

// Every path below root, from it, links not followed: the paths alone, so
// that a file another program holds open is no obstacle.
std::set<std::string> entry_paths(const std::filesystem::path& root);
// How many of the paths before are not there after.
std::size_t paths_gone(const std::set<std::string>& before, const std::set<std::string>& after);

}  // namespace mirt::test
