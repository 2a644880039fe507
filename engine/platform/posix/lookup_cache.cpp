#include "platform/posix/lookup_cache.h"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>

#include "platform/posix/directory_reader.h"

namespace mirt {

namespace {

bool within(std::string_view dir, std::string_view ancestor) {
  return dir.size() >= ancestor.size() && dir.compare(0, ancestor.size(), ancestor) == 0 &&
         (dir.size() == ancestor.size() || dir[ancestor.size()] == '/');
}

}  // namespace

void LookupCache::clear() {
  depth_ = 0;
  asked_once_.clear();
}

bool LookupCache::find(std::string_view path, EntryKind* kind) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == path.size()) return false;
  const std::string_view dir = path.substr(0, slash);
  const std::string_view name = path.substr(slash + 1);

  while (depth_ > 0 && !within(dir, stack_[depth_ - 1].dir)) --depth_;
  if (depth_ == 0 || stack_[depth_ - 1].dir != dir) {
    if (asked_once_ != dir) {
      asked_once_.assign(dir);
      return false;
    }
    if (stack_.size() == depth_) stack_.emplace_back();
    read(dir, &stack_[depth_++]);
  }

  const Listing& listing = stack_[depth_ - 1];
  const auto found = std::lower_bound(listing.names.begin(), listing.names.end(), name,
                                      [&](const Name& n, std::string_view key) { return listing.name(n) < key; });
  if (found == listing.names.end() || listing.name(*found) != name || found->type == DT_UNKNOWN) return false;
  *kind = found->type == DT_DIR ? EntryKind::directory : found->type == DT_LNK ? EntryKind::link : EntryKind::file;
  return true;
}

// A directory that cannot be read, or a listing cut short, names fewer
// entries: those it lacks are looked up afresh and fail with their own reason.
void LookupCache::read(std::string_view dir, Listing* listing) {
  listing->dir.assign(dir);
  listing->text.clear();
  listing->names.clear();
  const int fd = open(listing->dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DirectoryReader reader(fd);
  DirectoryReader::Entry entry{};
  while (reader.next(&entry) > 0) {
    const std::string_view name = entry.name;
    listing->names.push_back({static_cast<std::uint32_t>(listing->text.size()),
                              static_cast<std::uint32_t>(name.size()), entry.type});
    listing->text.insert(listing->text.end(), name.begin(), name.end());
  }
  std::sort(listing->names.begin(), listing->names.end(),
            [&](const Name& a, const Name& b) { return listing->name(a) < listing->name(b); });
}

}  // namespace mirt
