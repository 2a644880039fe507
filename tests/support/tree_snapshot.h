#pragma once
// An account of a directory tree written without the engine's code, so that
// "the destination mirrors the source" is judged independently: every
// entry's relative path, kind, permission bits, size, last-write time,
// contents and link target.

#include <filesystem>
#include <map>
#include <string>

namespace mirt::test {

std::map<std::string, std::string> snapshot(const std::filesystem::path& root);

}  // namespace mirt::test
