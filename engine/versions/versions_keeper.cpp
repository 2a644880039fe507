/*
 * Moves what a run removes or replaces into this run's folder under the versions folder, under the
 * entry's path relative to the destination root. Folders are made on first need and remembered in
 * made_, so each is made once a run. Earlier run folders are dropped by age, or oldest first when
 * room is needed. keep and drop_oldest take one mutex.
 */
#include "versions/versions_keeper.h"

#include <memory>
#include <utility>

#include "names/names.h"
#include "path/path.h"
#include "platform/file_system.h"
#include "versions/run_folder.h"

namespace mirt {

VersionsKeeper::VersionsKeeper(FileSystem& fs, std::string source_root, std::string destination_root,
                               std::time_t started, int days)
    : fs_(fs),
      source_root_(std::move(source_root)),
      destination_root_(std::move(destination_root)),
      days_(days),
      versions_(join_path(destination_root_, kVersionsFolder)),
      run_(join_path(versions_, run_folder_name(started))),
      shown_(join_path(kVersionsFolder, run_folder_name(started))) {}

bool VersionsKeeper::engines_own(std::string_view dir, std::string_view name) const {
  return name == kVersionsFolder && (dir == source_root_ || dir == destination_root_);
}

bool VersionsKeeper::make_folder(FileSystem& fs, const std::string& dir, std::string* err) {
  // made_ is filled only once a folder is made, so a failed attempt is tried again at the next
  // keep.
  if (made_.count(dir)) return true;
  // Recursion stops at the versions folder, so folders are made top down from it to dir.
  if (dir != versions_ && !make_folder(fs, parent_of(dir), err)) return false;
  if (!fs.make_directory(dir.c_str(), err) || (dir == versions_ && !fs.hide(dir.c_str(), err))) return false;
  made_.insert(dir);
  return true;
}

bool VersionsKeeper::keep_replaced(const std::string& path, std::string* err) {
  std::uint64_t entries = 0;
  return keep(fs_, path, false, &entries, err);
}

bool VersionsKeeper::keep(FileSystem& fs, const std::string& path, bool is_directory, std::uint64_t* entries,
                          std::string* err) {
  const std::lock_guard<std::mutex> hold(lock_);
  // path.size() <= skip refuses the root itself, and the prefix compare refuses anything outside
  // the root.
  const std::size_t skip = destination_root_.size() + separators_after(destination_root_);
  if (path.size() <= skip || path.compare(0, destination_root_.size(), destination_root_) != 0) {
    *err = "keep(" + path + "): not below " + destination_root_;
    return false;
  }
  // The entry keeps its relative path inside the run folder, so that path's parents are made
  // before the rename.
  const std::string kept = join_path(run_, std::string_view(path).substr(skip));
  if (!make_folder(fs, parent_of(kept), err) || !fs.rename_entry(path.c_str(), kept.c_str(), err)) return false;
  // A directory swapped for a link since it was listed moved as the link: its
  // listing below the root refuses the link, and it counts as one.
  *entries = is_directory ? count_tree(fs, kept) : 1;
  return true;
}

std::uint64_t VersionsKeeper::count_tree(FileSystem& fs, const std::string& dir) {
  // The count starts at 1 for dir itself; a listing that cannot open or fails part way leaves what
  // was counted so far.
  std::uint64_t count = 1;
  std::string err;
  const std::unique_ptr<Listing> listing = fs.open_listing(dir.c_str(), &err);
  if (!listing) return count;
  DirEntry entry{};
  for (Listing::Found found; (found = listing->next(&entry, &err)) != Listing::Found::end;) {
    if (found == Listing::Found::failed) break;
    if (found != Listing::Found::entry || is_dot_entry(entry.name)) continue;
    // A link to a directory counts as one and is not entered.
    count += entry.is_directory && !entry.is_link ? count_tree(fs, join_path(dir, entry.name)) : 1;
  }
  return count;
}

std::vector<std::string> VersionsKeeper::earlier_runs(std::string* err) {
  std::set<std::string> runs;
  if (fs_.lookup(versions_.c_str(), err) != EntryKind::directory) return {};
  const std::unique_ptr<Listing> listing = fs_.open_listing(versions_.c_str(), err);
  if (!listing) return {};
  const std::string own = last_name(run_);
  DirEntry entry{};
  for (Listing::Found found; (found = listing->next(&entry, err)) != Listing::Found::end;) {
    if (found == Listing::Found::failed) break;
    // Only directories whose names read as run folders are taken, so a folder the user put here is
    // never dropped.
    if (found == Listing::Found::entry && entry.is_directory && !entry.is_link && entry.name != own &&
        run_folder_time(entry.name))
      runs.insert(entry.name);
  }
  // The names sort as the moments they stand for.
  return {runs.begin(), runs.end()};
}

std::string VersionsKeeper::drop_oldest() {
  if (!keeping()) return {};
  const std::lock_guard<std::mutex> hold(lock_);
  std::string err;
  for (const std::string& name : earlier_runs(&err)) {
    std::uint64_t removed = 0;
    // Tries runs oldest first and stops at the first removal that succeeds; a run that fails is
    // passed over for the next.
    if (fs_.remove_tree(join_path(versions_, name).c_str(), &removed, &err)) return name;
  }
  return {};
}

VersionsKeeper::Dropped VersionsKeeper::drop_expired(std::time_t now) {
  Dropped dropped;
  if (!keeping()) return dropped;
  std::string err;
  std::vector<std::string> expired;
  for (const std::string& name : earlier_runs(&err))
    if (run_folder_expired(name, now, days_)) expired.push_back(name);
  // A listing failure is reported, yet the expired runs found before it are still dropped.
  if (!err.empty()) dropped.failure = err;
  for (const std::string& name : expired) {
    std::uint64_t removed = 0;
    std::string why;
    // Only the first failure is kept; the loop goes on past later ones.
    if (fs_.remove_tree(join_path(versions_, name).c_str(), &removed, &why))
      ++dropped.runs;
    else if (dropped.failure.empty())
      dropped.failure = why;
  }
  return dropped;
}

std::string dropped_runs_line(std::uint64_t runs, int days) {
  // Singular only for exactly 1, so 0 reads "0 runs".
  return "dropped " + std::to_string(runs) + (runs == 1 ? " run" : " runs") + " of versions older than " +
         std::to_string(days) + (days == 1 ? " day" : " days");
}

}  // namespace mirt
