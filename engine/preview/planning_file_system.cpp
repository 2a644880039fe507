#include "preview/planning_file_system.h"

#include "path/path.h"
#include "platform/copy_facts.h"
#include "walk/names.h"

namespace mirt {

namespace {

class EmptyListing : public Listing {
 public:
  Found next(DirEntry*, std::string*) override { return Found::end; }
};

}  // namespace

// A destination listing as it would read once the planned removals are made:
// an entry planned away is left out, or shown as what the plan puts there.
class PlannedListing : public Listing {
 public:
  PlannedListing(std::unique_ptr<Listing> real, std::string dir, const PlanningFileSystem& plan)
      : real_(std::move(real)), dir_(std::move(dir)), plan_(plan) {}

  Found next(DirEntry* entry, std::string* err) override {
    for (;;) {
      const Found found = real_->next(entry, err);
      if (found != Found::entry) return found;
      const std::string path = join_path(dir_, entry->name);
      if (!plan_.planned_removal(path)) return found;
      if (plan_.planned_copy(path) || plan_.planned_directory(path)) {
        entry->is_directory = plan_.planned_directory(path);
        entry->is_link = false;
        return found;
      }
    }
  }

 private:
  std::unique_ptr<Listing> real_;
  std::string dir_;
  const PlanningFileSystem& plan_;
};

bool PlanningFileSystem::planned_directory(const std::string& path) const {
  return directories_.count(without_trailing_separators(path)) != 0;
}

bool PlanningFileSystem::planned_anew(const std::string& path) const {
  for (std::string at = without_trailing_separators(path);; at = parent_of(at)) {
    if (planned_removal(at)) return true;
    if (at != path && planned_directory(at)) return true;
    const std::string up = parent_of(at);
    if (up.empty() || up == ".") return false;
  }
}

void PlanningFileSystem::plan_directory(const std::string& path) {
  directories_.insert(without_trailing_separators(path));
}

std::unique_ptr<Listing> PlanningFileSystem::open_listing(const char* dir, std::string* err) {
  if (planned_directory(dir)) return std::make_unique<EmptyListing>();
  std::unique_ptr<Listing> real = real_.open_listing(dir, err);
  if (!real || removed_.empty()) return real;
  return std::make_unique<PlannedListing>(std::move(real), without_trailing_separators(dir), *this);
}

EntryKind PlanningFileSystem::lookup(const char* path, std::string* err) {
  if (planned_directory(path)) return EntryKind::directory;
  if (copies_.count(path)) return EntryKind::file;
  if (planned_anew(path)) return EntryKind::missing;
  return real_.lookup(path, err);
}

bool PlanningFileSystem::same_file(const char* source, const char* destination) {
  const auto copy = copies_.find(destination);
  if (copy != copies_.end()) return copy->second == source;
  return real_.same_file(source, destination);
}

void PlanningFileSystem::confine_changes_to(const char* root) {
  root_ = root;
  real_.confine_changes_to(root);
}

bool PlanningFileSystem::make_directory(const char* path, std::string* err) {
  const std::string directory = without_trailing_separators(path);
  if (directory.empty() || planned_directory(directory)) return !directory.empty();
  const EntryKind kind = real_.lookup(directory.c_str(), err);
  if (kind == EntryKind::directory) return true;
  if (kind != EntryKind::missing) return false;
  const std::string parent = parent_of(directory);
  // The parent may be reached through a link, as the real creation would be.
  if (!planned_directory(parent) && !writable_directory(parent.c_str(), err)) return false;
  directories_.insert(directory);
  return true;
}

bool PlanningFileSystem::usable_directory(const std::string& path, std::string* err) {
  const std::string directory = without_trailing_separators(path);
  if (planned_directory(directory)) return true;
  // Below the root the copier never writes through a link; the root itself
  // is the user's to name.
  if (directory != without_trailing_separators(root_)) {
    std::string lookup_err;
    const EntryKind kind = real_.lookup(directory.c_str(), &lookup_err);
    if (kind != EntryKind::directory) {
      *err = kind == EntryKind::failed ? lookup_err : "open(" + directory + "): not a directory";
      return false;
    }
  }
  return writable_directory(directory.c_str(), err);
}

bool PlanningFileSystem::count_entries(const char* dir, std::uint64_t* count, std::string* err) {
  if (planned_directory(dir)) return true;
  std::unique_ptr<Listing> listing = real_.open_listing(dir, err);
  if (!listing) return false;
  bool ok = true;
  DirEntry entry{};
  Listing::Found found;
  std::string entry_err;
  while ((found = listing->next(&entry, &entry_err)) == Listing::Found::entry || found == Listing::Found::refused) {
    if (found == Listing::Found::refused) {
      ++*count;  // left alone by the walks, but held all the same
      continue;
    }
    const std::string name = entry.name;
    if (is_dot_entry(name)) continue;
    ++*count;
    if (!entry.is_directory) continue;
    if (!count_entries(join_path(dir, name).c_str(), count, ok ? err : &entry_err)) ok = false;
  }
  if (found == Listing::Found::failed) {
    if (ok) *err = entry_err;
    ok = false;
  }
  return ok;
}

bool PlanningFileSystem::remove_tree(const char* path, std::string* err) {
  std::uint64_t inside = 0;
  const bool ok = count_entries(path, &inside, err);
  counts_.removed += 1 + inside;
  removed_.insert(without_trailing_separators(path));
  return ok;
}

bool PlanningFileSystem::delete_file(const char* path, std::string*) {
  ++counts_.removed;
  removed_.insert(without_trailing_separators(path));
  return true;
}

bool PlanningFileSystem::ancestry(const char* path, std::vector<DirectoryId>* chain, bool* exists,
                                  std::string* err) {
  if (!real_.ancestry(path, chain, exists, err)) return false;
  if (!*exists) *exists = planned_directory(without_trailing_separators(path));
  return true;
}

}  // namespace mirt
