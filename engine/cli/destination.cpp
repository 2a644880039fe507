#include "cli/destination.h"

#include <algorithm>
#include <string>
#include <vector>

#include "path/path.h"
#include "platform/root_paths.h"

namespace mirt {

namespace {

// Every prefix that ends before a separator, then the whole text.
template <typename Visit>
void for_each_prefix(std::string_view to_dir, Visit visit) {
  std::string scratch(to_dir);
  for (std::size_t i = 0; i < scratch.size(); ++i) {
    if (scratch[i] != kSeparator) continue;
    scratch[i] = '\0';
    visit(scratch.c_str());
    scratch[i] = kSeparator;
  }
  visit(scratch.c_str());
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

std::string create_destination(std::string_view to_dir, RootPaths& paths) {
  std::string ignored;
  for_each_prefix(to_dir, [&](const char* prefix) { paths.make_directory(prefix, &ignored); });
  const std::string whole(to_dir);
  // Followed like every root: the destination may be named through a link.
  std::vector<DirectoryId> chain;
  bool exists = false;
  if (paths.ancestry(whole.c_str(), &chain, &exists, &ignored) && exists) return {};
  // Asked again where it first failed, the system names the cause; further
  // down it would only say that a parent is missing.
  std::string cause;
  for_each_prefix(to_dir, [&](const char* prefix) {
    std::string err;
    if (cause.empty() && *prefix != '\0' && paths.lookup(prefix, &err) == EntryKind::missing &&
        !paths.make_directory(prefix, &err))
      cause = err;
  });
  return cause.empty() ? "mkdir(" + whole + "): not a directory" : cause;
}

}  // namespace mirt
