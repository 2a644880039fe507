#include "cli/destination.h"

#include <algorithm>
#include <vector>

#include "platform/console.h"
#include "platform/file_system.h"

namespace mirt {

namespace {

// The leading separators ("/", "\\server"), or a drive and its separator.
std::size_t root_length(std::string_view path) {
  std::size_t length = 0;
  while (length < path.size() && path[length] == kSeparator) ++length;
  if (length == 0 && kSeparator == '\\' && path.size() >= 2 && path[1] == ':')
    length = path.size() > 2 && path[2] == kSeparator ? 3 : 2;
  return length;
}

}  // namespace

std::string without_dot_steps(std::string_view path) {
  const std::size_t root = root_length(path);
  std::vector<std::string_view> names;
  for (std::size_t start = root; start <= path.size();) {
    const std::size_t end = std::min(path.find(kSeparator, start), path.size());
    const std::string_view name = path.substr(start, end - start);
    if (name == "..") {
      if (!names.empty() && names.back() != "..")
        names.pop_back();
      else if (root == 0)
        names.push_back(name);
    } else if (!name.empty() && name != ".") {
      names.push_back(name);
    }
    start = end + 1;
  }
  std::string resolved(path.substr(0, root));
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) resolved += kSeparator;
    resolved += names[i];
  }
  return resolved.empty() ? "." : resolved;
}

void create_destination(std::string_view to_dir, FileSystem& fs) {
  std::string scratch(to_dir);
  std::string ignored;
  for (std::size_t i = 0; i < scratch.size(); ++i) {
    if (scratch[i] != kSeparator) continue;
    scratch[i] = '\0';
    fs.make_directory(scratch.c_str(), &ignored);
    scratch[i] = kSeparator;
  }
  fs.make_directory(scratch.c_str(), &ignored);
}

}  // namespace mirt
