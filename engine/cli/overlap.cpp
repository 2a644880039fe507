#include "cli/overlap.h"

#include <algorithm>
#include <vector>

#include "platform/root_paths.h"

namespace mirt {

namespace {

bool holds(const std::vector<DirectoryId>& chain, const DirectoryId& id) {
  return std::find(chain.begin(), chain.end(), id) != chain.end();
}

}  // namespace

std::string overlap_refusal(const RunRoots& roots, RootPaths& paths) {
  const std::string& from_dir = roots.source;
  const std::string& to_dir = roots.destination;
  std::vector<DirectoryId> from, to;
  bool from_exists = false, to_exists = false;
  std::string err;
  if (!paths.ancestry(from_dir.c_str(), &from, &from_exists, &err) || from.empty())
    return "cannot tell where from_dir lies: " + err;
  if (!paths.ancestry(to_dir.c_str(), &to, &to_exists, &err) || to.empty())
    return "cannot tell where to_dir lies: " + err;
  if (to_exists && to.front() == from.front()) return "to_dir " + to_dir + " is from_dir " + from_dir;
  if (holds(to, from.front())) return "to_dir " + to_dir + " lies inside from_dir " + from_dir;
  if (to_exists && holds(from, to.front())) return "from_dir " + from_dir + " lies inside to_dir " + to_dir;
  return {};
}

}  // namespace mirt
