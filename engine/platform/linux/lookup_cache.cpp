#include "platform/linux/lookup_cache.h"

#include <dirent.h>

#include <algorithm>

#include "platform/linux/directory_reader.h"

namespace mirt {

bool LookupCache::find(HeldDescriptor& dir, std::string_view name, EntryKind* kind) {
  if (++asked_ == 1) return false;
  if (asked_ == 2) read(dir);
  const auto found = std::lower_bound(names_.begin(), names_.end(), name,
                                      [&](const Name& n, std::string_view key) { return this->name(n) < key; });
  if (found == names_.end() || this->name(*found) != name || found->type == DT_UNKNOWN) return false;
  *kind = found->type == DT_DIR ? EntryKind::directory : found->type == DT_LNK ? EntryKind::link : EntryKind::file;
  return true;
}

// A directory that cannot be read, or a listing cut short, names fewer
// entries: those it lacks are looked up afresh and fail with their own reason.
void LookupCache::read(HeldDescriptor& dir) {
  const std::unique_ptr<DirectoryReader> reader = dir.list();
  if (!reader) return;
  DirectoryReader::Entry entry{};
  while (reader->next(&entry) > 0) {
    const std::string_view entry_name = entry.name;
    names_.push_back({static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(entry_name.size()),
                      entry.type});
    text_.insert(text_.end(), entry_name.begin(), entry_name.end());
  }
  std::sort(names_.begin(), names_.end(), [&](const Name& a, const Name& b) { return name(a) < name(b); });
}

}  // namespace mirt
