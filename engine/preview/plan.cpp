#include "preview/plan.h"

#include "names/names.h"
#include "path/path.h"
#include "versions/run_folder.h"

namespace mirt {

namespace {

class EmptyListing : public Listing {
 public:
  Found next(DirEntry*, std::string*) override { return Found::end; }
};

}  // namespace

// A destination listing as it would read once the planned removals are made.
class PlannedListing : public Listing {
 public:
  PlannedListing(std::unique_ptr<Listing> real, std::string dir, const Plan& plan)
      : real_(std::move(real)), dir_(std::move(dir)), plan_(plan) {}

  Found next(DirEntry* entry, std::string* err) override {
    for (;;) {
      const Found found = real_->next(entry, err);
      if (found != Found::entry) return found;
      const std::string path = join_path(dir_, entry->name);
      if (!plan_.planned_removal(path)) return found;
      const bool directory = plan_.planned_directory(path);
      if (directory || plan_.copy_source(path)) {
        entry->is_directory = directory;
        entry->is_link = false;
        return found;
      }
    }
  }

 private:
  std::unique_ptr<Listing> real_;
  std::string dir_;
  const Plan& plan_;
};

void Plan::add_copy(const std::string& source, const std::string& destination, std::uint64_t bytes, Over over) {
  if (over == Over::a_newer_file) ++counts_.overwritten_newer;
  if (over != Over::nothing) ++counts_.replaced;
  ++counts_.files;
  counts_.bytes += bytes;
  copies_[destination] = source;
}

void Plan::add_directory(const std::string& path) { directories_.insert(without_trailing_separators(path)); }

bool Plan::make_directory(const std::string& path, std::string* err) {
  const std::string directory = without_trailing_separators(path);
  if (directory.empty() || planned_directory(directory)) return !directory.empty();
  const EntryKind kind = real_.lookup(directory.c_str(), err);
  if (kind == EntryKind::directory) return true;
  if (kind != EntryKind::missing) return false;
  const std::string parent = parent_of(directory);
  // The parent may be reached through a link, as the real creation would be.
  if (!planned_directory(parent) && !questions_.writable_directory(parent.c_str(), err)) return false;
  directories_.insert(directory);
  return true;
}

bool Plan::remove(const std::string& path, bool tree, std::string* err) {
  TreeCount inside;
  const bool emptied = !tree || count_tree(path, &inside, err);
  counts_.removed += inside.removable + (emptied ? 1 : 0);
  removed_.insert(without_trailing_separators(path));
  return emptied;
}

const std::string* Plan::copy_source(const std::string& destination) const {
  const auto copy = copies_.find(destination);
  return copy == copies_.end() ? nullptr : &copy->second;
}

bool Plan::planned_directory(const std::string& path) const {
  return directories_.count(without_trailing_separators(path)) != 0;
}

bool Plan::planned_removal(const std::string& path) const { return removed_.count(path) != 0; }

bool Plan::planned_anew(const std::string& path) const {
  for (std::string at = without_trailing_separators(path);; at = parent_of(at)) {
    if (planned_removal(at)) return true;
    if (at != path && planned_directory(at)) return true;
    const std::string up = parent_of(at);
    if (up.empty() || up == ".") return false;
  }
}

EntryKind Plan::lookup(const std::string& path, std::string* err) {
  if (planned_directory(path)) return EntryKind::directory;
  if (copies_.count(path)) return EntryKind::file;
  if (planned_anew(path)) return EntryKind::missing;
  return real_.lookup(path.c_str(), err);
}

std::unique_ptr<Listing> Plan::listing(const std::string& dir, std::string* err) {
  if (planned_directory(dir)) return std::make_unique<EmptyListing>();
  std::unique_ptr<Listing> real = real_.open_listing(dir.c_str(), err);
  if (!real || removed_.empty()) return real;
  return std::make_unique<PlannedListing>(std::move(real), without_trailing_separators(dir), *this);
}

bool Plan::usable_directory(const std::string& path, std::string* err) {
  const std::string directory = without_trailing_separators(path);
  if (planned_directory(directory)) return true;
  // Below the root the copier never writes through a link; the root itself
  // is the user's to name.
  if (directory != without_trailing_separators(roots_.destination)) {
    std::string lookup_err;
    const EntryKind kind = real_.lookup(directory.c_str(), &lookup_err);
    if (kind != EntryKind::directory) {
      *err = kind == EntryKind::failed ? lookup_err : "open(" + directory + "): not a directory";
      return false;
    }
  }
  return questions_.writable_directory(directory.c_str(), err);
}

bool Plan::count_entries(const std::string& dir, std::uint64_t* count, std::string* err) {
  TreeCount counted;
  const bool ok = count_tree(dir, &counted, err);
  *count += counted.held;
  return ok;
}

bool Plan::count_tree(const std::string& dir, TreeCount* count, std::string* err) {
  if (planned_directory(dir)) return true;
  std::unique_ptr<Listing> listing = real_.open_listing(dir.c_str(), err);
  if (!listing) return false;
  bool ok = true;
  DirEntry entry{};
  Listing::Found found;
  std::string entry_err;
  while ((found = listing->next(&entry, &entry_err)) == Listing::Found::entry || found == Listing::Found::refused) {
    // A name the walks leave alone is held all the same, and a removal,
    // which takes entries by handle or descriptor, takes it too.
    const bool refused = found == Listing::Found::refused;
    if (!refused && is_dot_entry(entry.name)) continue;
    // What the versions folder keeps is no part of the backup the window weighs a run against.
    if (!refused && entry.name == kVersionsFolder && dir == roots_.destination) continue;
    ++count->held;
    // A volume's own folder is one entry, whatever it holds.
    std::string unknown;
    const bool whole = refused || !entry.is_directory ||
                       volume_folders_.judge(dir, entry.name, &unknown) != VolumeFolders::Verdict::ordinary;
    if (whole || count_tree(join_path(dir, entry.name), count, ok ? err : &entry_err))
      ++count->removable;
    else
      ok = false;
  }
  if (found == Listing::Found::failed) {
    if (ok) *err = entry_err;
    ok = false;
  }
  return ok;
}

}  // namespace mirt
