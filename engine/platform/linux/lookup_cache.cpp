#include "platform/linux/lookup_cache.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "names/folding.h"
#include "platform/linux/directory_reader.h"

namespace mirt {

bool LookupCache::find(HeldDescriptor& dir, std::string_view name, EntryKind* kind) {
  if (++asked_ == 1) return false;
  if (!read_) read(dir);
  const auto found = std::lower_bound(names_.begin(), names_.end(), name,
                                      [&](const Name& n, std::string_view key) { return this->name(n) < key; });
  if (found == names_.end() || this->name(*found) != name || found->type == DT_UNKNOWN) return false;
  *kind = found->type == DT_DIR ? EntryKind::directory : found->type == DT_LNK ? EntryKind::link : EntryKind::file;
  return true;
}

// A directory that cannot be read, or a listing cut short, names fewer
// entries: those it lacks are looked up afresh and fail with their own reason.
void LookupCache::read(HeldDescriptor& dir) {
  read_ = true;
  text_.clear();
  names_.clear();
  by_folded_.clear();
  struct stat st;
  readable_ = fstat(dir.fd(), &st) == 0;
  read_at_ = readable_ ? st.st_mtim : timespec{};
  const std::unique_ptr<DirectoryReader> reader = dir.list();
  readable_ = readable_ && reader;
  if (!reader) return;
  DirectoryReader::Entry entry{};
  int got;
  while ((got = reader->next(&entry)) > 0) {
    const std::string_view entry_name = entry.name;
    const Name listed{static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(entry_name.size()),
                      entry.type};
    names_.push_back(listed);
    text_.insert(text_.end(), entry_name.begin(), entry_name.end());
    by_folded_[folded(entry_name, NameFolding::unicode)].push_back(listed);
  }
  if (got < 0) readable_ = false;
  std::sort(names_.begin(), names_.end(), [&](const Name& a, const Name& b) { return name(a) < name(b); });
}

bool LookupCache::listed(std::string_view name) const {
  const auto found = std::lower_bound(names_.begin(), names_.end(), name,
                                      [&](const Name& n, std::string_view key) { return this->name(n) < key; });
  return found != names_.end() && this->name(*found) == name;
}

bool LookupCache::lists(HeldDescriptor& dir, std::string_view name) {
  if (!read_) read(dir);
  if (listed(name)) return true;
  struct stat st;
  const bool changed =
      fstat(dir.fd(), &st) != 0 || st.st_mtim.tv_sec != read_at_.tv_sec || st.st_mtim.tv_nsec != read_at_.tv_nsec;
  if (changed) read(dir);
  return !readable_ || listed(name);
}

std::string LookupCache::spelled_otherwise(HeldDescriptor& dir, std::string_view name) {
  if (!read_) read(dir);
  const auto found = by_folded_.find(folded(name, NameFolding::unicode));
  if (found == by_folded_.end()) return {};
  for (const Name& listed : found->second)
    if (this->name(listed) != name) return std::string(this->name(listed));
  return {};
}

}  // namespace mirt
