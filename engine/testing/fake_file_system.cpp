/*
 * Stands in for the platform's file system with an in-memory tree of shared FakeNode objects
 * rooted at root_, resolved one path component at a time and folding names only below
 * folded_below_. Nearly every platform-facing call first passes through cued, which records
 * "call(path)" in calls_ and, when a test has set a cue for that pair, fails with "call(path):
 * reason"; this lets tests inject failures and check the order of calls. FakeHeldDirectory holds a
 * node the way a descriptor would, and FakeListing lists a snapshot taken when it is opened.
 * FakeCopier builds destination entries through put and reports to report_, and FakeCopyQuestions
 * answers with the platform's error texts. Entry changes go through changed on the directory whose
 * entries changed.
 */
#include "testing/fake_file_system.h"

#include <algorithm>
#include <optional>
#include <set>

#include "path/path.h"
#include "report.h"
#include "rules/time_rule.h"

namespace mirt::testing {

namespace {

constexpr char kAbsent[] = "No such file or directory";
// Given when a component on the way is a link: find stops there and does not follow it.
constexpr char kLinkOnTheWay[] = "a directory on the way is a link; not followed";
// Bounds the hops writable_directory takes through links; past this bound it answers "Too many
// levels of symbolic links".
constexpr int kMostLinksFollowed = 40;

// Splits on '/' and drops empty parts, so "/w//x/" gives {"w", "x"} and "" or "/" gives nothing.
// For "/w/x": at=0 finds '/' at 0 and pushes nothing; at=1 pushes "w"; at=3 finds no '/', so min
// clamps end to 4 and "x" is pushed.
std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> parts;
  for (std::size_t at = 0; at < path.size();) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    if (end > at) parts.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

// Uses the same "call(path): reason" shape as the disk's errors, so the fake's texts and the
// platform's texts can be compared as strings.
std::string failed(const char* call, const std::string& path, const std::string& reason) {
  return std::string(call) + "(" + path + "): " + reason;
}

// Outside the DOS range a destination that keeps every time gives it back
// exactly, so only the exact time is the same.
bool same_time(std::int64_t source_ns, std::int64_t destination_ns) {
  // The rule decides only for times where it applies; when it gives no answer, nanoseconds must be
  // equal.
  if (const std::optional<bool> same = same_time_by_rule(source_ns, destination_ns, local_dos_step)) return *same;
  return source_ns == destination_ns;
}

// Why a path that names nothing names nothing: as on the platform, a
// non-directory on the way is "Not a directory".
std::string why_absent(const FakeFileSystem& fs, const std::string& path) {
  // Each step looks at the node already reached before the next part is added: a missing node ends
  // the walk with kAbsent, and a non-directory, links included, gives "Not a directory". For
  // "/w/x/y" with a file at /w/x, the root and /w pass, and /w/x fails while "y" is being added.
  std::string prefix;
  for (const std::string& part : components(path)) {
    const std::shared_ptr<FakeNode> node = fs.find(prefix);
    if (!node) break;
    if (node->kind != EntryKind::directory) return "Not a directory";
    prefix += "/" + part;
  }
  return kAbsent;
}

// `twins`, for a source listing where the backup folds names, says how:
// the second of two names that fold alike is refused.
class FakeListing : public Listing {
 public:
  // Lists "." and ".." first, then copies every child's name and kind, so later changes to the
  // tree do not show in this listing.
  FakeListing(const FakeNode& dir, std::string path, NameFolding twins = NameFolding::exact)
      : path_(std::move(path)), twins_(twins) {
    entries_ = {{".", true, false}, {"..", true, false}};
    for (const auto& [name, node] : dir.children)
      entries_.push_back({name, node->kind == EntryKind::directory, node->kind == EntryKind::link});
  }

  // With folding, the first name of a folded pair is listed and the second is refused; at_ has
  // already advanced, so the next call goes on past the refused name.
  Found next(DirEntry* entry, std::string* err) override {
    if (at_ == entries_.size()) return Found::end;
    const Listed& listed = entries_[at_++];
    if (twins_ != NameFolding::exact && !seen_.insert(folded(listed.name, twins_)).second) {
      *err = "list(" + join_path(path_, listed.name) + "): " + kCaseTwinReason + "; left as it is";
      return Found::refused;
    }
    *entry = {listed.name.c_str(), listed.is_directory, listed.is_link};
    return Found::entry;
  }

 private:
  struct Listed {
    std::string name;
    bool is_directory, is_link;
  };
  const std::string path_;
  const NameFolding twins_;
  std::vector<Listed> entries_;  // as listed when opened
  std::set<std::string> seen_;
  std::size_t at_ = 0;
};

// Holds the directory node itself, as a descriptor would: renamed or
// replaced at its path, it still lists what it holds.
class FakeHeldDirectory : public HeldDirectory {
 public:
  // The shared_ptr keeps the node alive after it is removed from the tree, so the held directory
  // can still list it.
  FakeHeldDirectory(FakeFileSystem& fs, std::shared_ptr<FakeNode> dir, std::string path)
      : fs_(fs), dir_(std::move(dir)), path_(std::move(path)) {}

  // The source is listed with the backup's folding, as the platforms list it.
  std::unique_ptr<Listing> list(std::string* err) override {
    // Only source walks list through a held directory, so this listing takes the backup's folding.
    if (fs_.cued("list", path_, err)) return nullptr;
    return std::make_unique<FakeListing>(*dir_, path_, fs_.backup_folding());
  }

  // Looks up the exact spelling only; no folding is applied here.
  EntryKind lookup(const char* name, std::string* err) override {
    const std::string path = join_path(path_, name);
    if (fs_.cued("lookup", path, err)) return EntryKind::failed;
    const auto child = dir_->children.find(name);
    return child == dir_->children.end() ? EntryKind::missing : child->second->kind;
  }

  // Failures use "open", as opening a directory on the platform would report them.
  std::unique_ptr<HeldDirectory> hold(const char* name, std::string* err) override {
    const std::string path = join_path(path_, name);
    if (fs_.cued("hold", path, err)) return nullptr;
    const auto child = dir_->children.find(name);
    if (child == dir_->children.end())
      *err = failed("open", path, kAbsent);
    else if (child->second->kind != EntryKind::directory)
      *err = failed("open", path, "Not a directory");
    else
      return std::make_unique<FakeHeldDirectory>(fs_, child->second, path);
    return nullptr;
  }

  // Returns the first child that folds to the same name under unicode folding but is spelled
  // differently, or "" when there is none.
  std::string spelled_otherwise(const char* name) override {
    for (const auto& child : dir_->children)
      if (child.first != name && same_folded(child.first, name, NameFolding::unicode)) return child.first;
    return {};
  }

  std::optional<std::int64_t> change_time() override { return dir_->changed_at; }

  // Resolves path_ again, folding where it applies, and compares node identity, so a directory
  // moved away and replaced by another at the same path counts as out of place.
  bool in_place(std::string* err) override {
    if (fs_.cued("in_place", path_, err)) return false;
    const std::shared_ptr<FakeNode> now = fs_.find(path_);
    if (now == dir_) return true;
    *err = now ? failed("stat", path_, "another directory stands there now") : failed("stat", path_, kAbsent);
    return false;
  }

 private:
  FakeFileSystem& fs_;
  const std::shared_ptr<FakeNode> dir_;
  const std::string path_;
};

}  // namespace

// The root is made once the ids are counted from their start.
FakeFileSystem::FakeFileSystem(const RunRoots& roots, VolumeNaming naming)
    : confined_to_(without_trailing_separators(roots.destination)), naming_(naming) {
  // The root takes the first id from the counter and is always a volume root.
  root_ = new_node(EntryKind::directory);
  root_->volume_root = true;
}

// Ids come from a counter that only grows, so no two nodes ever share an id.
std::shared_ptr<FakeNode> FakeFileSystem::new_node(EntryKind kind) {
  auto node = std::make_shared<FakeNode>();
  node->kind = kind;
  node->id = next_id_++;
  return node;
}

// Creates any missing directories on the way, using exact names only. The path must name at least
// one component, because its last part becomes *name.
std::shared_ptr<FakeNode> FakeFileSystem::made_parent(const std::string& path, std::string* name) {
  std::vector<std::string> parts = components(path);
  *name = parts.back();
  parts.pop_back();
  std::shared_ptr<FakeNode> dir = root_;
  for (const std::string& part : parts) {
    std::shared_ptr<FakeNode>& child = dir->children[part];
    if (!child) {
      child = new_node(EntryKind::directory);
      changed(*dir);
    }
    dir = child;
  }
  return dir;
}

// An entry already at the path is kept whatever its kind, but the parent is still marked changed.
void FakeFileSystem::add_directory(const std::string& path) {
  std::string name;
  const std::shared_ptr<FakeNode> dir = made_parent(path, &name);
  std::shared_ptr<FakeNode>& node = dir->children[name];
  if (!node) node = new_node(EntryKind::directory);
  changed(*dir);
}

void FakeFileSystem::add_volume_root(const std::string& path) {
  add_directory(path);
  find(path)->volume_root = true;
}

// Replaces any entry already at that name, even a directory with its children.
void FakeFileSystem::add_file(const std::string& path, const std::string& content, std::int64_t modified_ns) {
  std::string name;
  auto node = new_node(EntryKind::file);
  node->content = content;
  node->modified_ns = modified_ns;
  const std::shared_ptr<FakeNode> dir = made_parent(path, &name);
  dir->children[name] = node;
  changed(*dir);
}

// The target is stored as text and never resolved here; it may be relative or absolute.
void FakeFileSystem::add_link(const std::string& path, const std::string& target) {
  std::string name;
  auto node = new_node(EntryKind::link);
  node->content = target;
  const std::shared_ptr<FakeNode> dir = made_parent(path, &name);
  dir->children[name] = node;
  changed(*dir);
}

// Does nothing when the source is missing. The source's parent is found with folding, but its name
// must match exactly. Any entry at the destination is replaced.
void FakeFileSystem::move(const std::string& from, const std::string& to) {
  std::string name, new_name, ignored;
  const std::shared_ptr<FakeNode> dir = parent(from, &name, &ignored);
  if (!dir || !dir->children.count(name)) return;
  const std::shared_ptr<FakeNode> to_dir = made_parent(to, &new_name);
  to_dir->children[new_name] = dir->children[name];
  dir->children.erase(name);
  changed(*dir);
  changed(*to_dir);
  // A renamed entry's own change time moves too, as on the platforms.
  changed(*to_dir->children[new_name]);
}

// Maps each path below root to "<dir>", "-> target" or "content @seconds". Seconds are truncated,
// so "abc" at 1590000000000000000 ns reads "abc @1590000000". The map is empty when root is
// missing or is not a directory.
std::map<std::string, std::string> FakeFileSystem::tree(const std::string& root) const {
  std::map<std::string, std::string> entries;
  const auto add = [&](const auto& self, const FakeNode& dir, const std::string& prefix) -> void {
    for (const auto& [name, node] : dir.children) {
      const std::string path = join_path(prefix, name);
      if (node->kind == EntryKind::directory) {
        entries[path] = "<dir>";
        self(self, *node, path);
      } else if (node->kind == EntryKind::link) {
        entries[path] = "-> " + node->content;
      } else {
        entries[path] = node->content + " @" + std::to_string(node->modified_ns / 1000000000);
      }
    }
  };
  if (const std::shared_ptr<FakeNode> dir = find(root); dir && dir->kind == EntryKind::directory) add(add, *dir, "");
  return entries;
}

// The call is recorded before the cue is checked, so calls_ also lists calls that were made to
// fail.
bool FakeFileSystem::cued(const std::string& call, const std::string& path, std::string* err) {
  calls_.push_back(call + "(" + path + ")");
  const auto cue = cues_.find({call, path});
  if (cue == cues_.end()) return false;
  *err = failed(call.c_str(), path, cue->second);
  return true;
}

// Tracks the stored spelling in `at`, so folding_in compares against the tree's own names. A final
// link is returned itself, not followed. A missing component returns null and leaves *err
// untouched.
std::shared_ptr<FakeNode> FakeFileSystem::find(const std::string& path, std::string* err) const {
  std::shared_ptr<FakeNode> node = root_;
  std::string at;
  for (const std::string& part : components(path)) {
    if (node->kind != EntryKind::directory) {
      if (node->kind == EntryKind::link && err) *err = kLinkOnTheWay;
      return nullptr;
    }
    const std::string held = held_name(*node, at, part);
    if (held.empty()) return nullptr;
    node = node->children.at(held);
    at += "/" + held;
  }
  return node;
}

NameFolding FakeFileSystem::folding_in(const std::string& dir) const {
  if (folded_below_.empty()) return NameFolding::exact;
  // Compares with a trailing "/", so "/a/bc" is not counted as below "/a/b".
  const bool below = dir == folded_below_ || dir.compare(0, folded_below_.size() + 1, folded_below_ + "/") == 0;
  return below ? folding_ : NameFolding::exact;
}

// Tries the exact name first; otherwise, only where folding applies, it returns the first child
// that folds alike. "" means nothing matches.
std::string FakeFileSystem::held_name(const FakeNode& dir, const std::string& dir_path, const std::string& name) const {
  if (dir.children.count(name)) return name;
  const NameFolding folding = folding_in(without_trailing_separators(dir_path));
  if (folding == NameFolding::exact) return {};
  for (const auto& child : dir.children)
    if (same_folded(child.first, name, folding)) return child.first;
  return {};
}

// *err takes the link-on-the-way reason first, then "Not a directory" when the parent exists but
// is not a directory, else kAbsent.
std::shared_ptr<FakeNode> FakeFileSystem::parent(const std::string& path, std::string* name, std::string* err) const {
  const std::vector<std::string> parts = components(path);
  if (parts.empty()) {
    *err = "the root has no parent";
    return nullptr;
  }
  *name = parts.back();
  std::string why;
  const std::shared_ptr<FakeNode> dir = find(parent_of(path), &why);
  if (dir && dir->kind == EntryKind::directory) return dir;
  *err = !why.empty() ? why : dir ? "Not a directory" : kAbsent;
  return nullptr;
}

// Writes only the node's kind, content and time, never its children. A directory onto a directory
// succeeds and keeps the old one with its contents. A non-directory onto a directory fails as "Is
// a directory". A directory onto a non-directory fails as "Not a directory". Anything else
// replaces the entry with a new node under the stored spelling.
bool FakeFileSystem::put(const std::string& path, const FakeNode& node, std::string* err) {
  std::string name, why;
  const std::shared_ptr<FakeNode> dir = parent(path, &name, &why);
  if (!dir) {
    *err = failed("open", path, why);
    return false;
  }
  const std::string held = held_name(*dir, parent_of(path), name);
  std::shared_ptr<FakeNode>& there = dir->children[held.empty() ? name : held];
  if (there && there->kind == EntryKind::directory) {
    if (node.kind == EntryKind::directory) return true;
    *err = failed("rename", path, "Is a directory");
    return false;
  }
  if (there && node.kind == EntryKind::directory) {
    *err = failed("mkdir", path, "Not a directory");
    return false;
  }
  there = new_node(node.kind);
  there->content = node.content;
  there->modified_ns = node.modified_ns;
  changed(*dir);
  return true;
}

bool FakeFileSystem::outside_root(const char* call, const std::string& path, std::string* err) const {
  // Only paths strictly below the root pass. With "/w/dst", "/w/dst/a" passes, while "/w/dst",
  // "/w/dst/" and "/w/dst2/a" fail. An empty root refuses every path.
  if (!confined_to_.empty() && path.compare(0, confined_to_.size() + 1, confined_to_ + "/") == 0 &&
      path.size() > confined_to_.size() + 1)
    return false;
  *err = failed(call, path, "not below the destination root");
  return true;
}

// Shared by hold and opens_as_source; the cue is keyed by the caller's name.
std::shared_ptr<FakeNode> FakeFileSystem::source_directory(const char* call, const char* dir, std::string* err) {
  if (cued(call, dir, err)) return nullptr;
  std::string why;
  std::shared_ptr<FakeNode> node = find(dir, &why);
  if (node && node->kind == EntryKind::directory) return node;
  *err = failed("open", dir, !why.empty() ? why : node ? "Not a directory" : kAbsent);
  return nullptr;
}

std::unique_ptr<HeldDirectory> FakeFileSystem::hold(const char* dir, std::string* err) {
  std::shared_ptr<FakeNode> node = source_directory("hold", dir, err);
  return node ? std::make_unique<FakeHeldDirectory>(*this, node, dir) : nullptr;
}

// Unlike a held directory's list, this listing never folds names, so it refuses no twins.
std::unique_ptr<Listing> FakeFileSystem::open_listing(const char* dir, std::string* err) {
  if (cued("open_listing", dir, err)) return nullptr;
  std::string why;
  const std::shared_ptr<FakeNode> node = find(dir, &why);
  if (node && node->kind == EntryKind::directory) return std::make_unique<FakeListing>(*node, dir);
  *err = failed("open", dir, !why.empty() ? why : node ? "Not a directory" : kAbsent);
  return nullptr;
}

// A link on the way fails like lstat would, while a final link is reported as a link.
EntryKind FakeFileSystem::lookup(const char* path, std::string* err) {
  if (cued("lookup", path, err)) return EntryKind::failed;
  std::string why;
  const std::shared_ptr<FakeNode> node = find(path, &why);
  if (!why.empty()) {
    *err = failed("lstat", path, why);
    return EntryKind::failed;
  }
  return node ? node->kind : EntryKind::missing;
}

// A cue makes the answer false, and its error is dropped. A missing destination counts as older, a
// destination directory never does, and times must be strictly greater.
bool FakeFileSystem::newer_in_source(const char* source, const char* destination) {
  std::string ignored;
  if (cued("newer_in_source", source, &ignored)) return false;
  const std::shared_ptr<FakeNode> s = find(source), d = find(destination);
  if (!s) return false;
  return !d || (d->kind != EntryKind::directory && s->modified_ns > d->modified_ns);
}

bool FakeFileSystem::same_file(const char* source, const char* destination) {
  std::string ignored;
  // Short-circuit: the destination's call is recorded only when the source's is not cued.
  if (cued("same_file", source, &ignored) || cued("same_file", destination, &ignored)) return false;
  const std::shared_ptr<FakeNode> s = find(source), d = find(destination);
  // Both must exist, be of the same kind and not be directories. They then match on content size
  // and on same_time.
  if (!s || !d || s->kind == EntryKind::directory || s->kind != d->kind) return false;
  return s->content.size() == d->content.size() && same_time(s->modified_ns, d->modified_ns);
}

void FakeFileSystem::learn_destination() { calls_.push_back("learn_destination(" + confined_to_ + ")"); }

// Asked of a directory only, as a walk lists it: anything else, a link
// included, is refused, though the platforms would follow a link.
bool FakeFileSystem::volume_root(const char* dir, bool* root, std::string* err) {
  if (cued("volume_root", dir, err)) return false;
  std::string why;
  const std::shared_ptr<FakeNode> node = find(dir, &why);
  if (!node || node->kind != EntryKind::directory) {
    *err = failed("stat", dir, !why.empty() ? why : node ? "Not a directory" : kAbsent);
    return false;
  }
  *root = node->volume_root;
  return true;
}

bool FakeFileSystem::opens_as_source(const char* dir, std::string* err) {
  return source_directory("opens_as_source", dir, err) != nullptr;
}

// Uses the stored spelling, so under folding "B" counts as the existing "b". Asking for an
// existing directory again succeeds; an existing entry of another kind gives "File exists".
bool FakeFileSystem::make_directory(const char* path, std::string* err) {
  if (cued("make_directory", path, err)) return false;
  std::string name, why;
  const std::shared_ptr<FakeNode> dir = parent(path, &name, &why);
  if (!dir) {
    *err = failed("mkdir", path, why);
    return false;
  }
  const std::string held = held_name(*dir, parent_of(path), name);
  std::shared_ptr<FakeNode>& there = dir->children[held.empty() ? name : held];
  if (!there) {
    there = new_node(EntryKind::directory);
    changed(*dir);
  }
  if (there->kind == EntryKind::directory) return true;
  *err = failed("mkdir", path, "File exists");
  return false;
}

// `call` names the failure: "open" for remove_tree and "unlink" for delete_file. The entry's kind
// must match `directory` before anything is removed.
bool FakeFileSystem::erase(const char* call, const std::string& path, bool directory, std::uint64_t* removed,
                           std::string* err) {
  std::string name, why;
  const std::shared_ptr<FakeNode> dir = parent(path, &name, &why);
  if (!dir) {
    *err = failed(call, path, why);
    return false;
  }
  const std::string held = held_name(*dir, parent_of(path), name);
  if (held.empty()) {
    *err = failed(call, path, kAbsent);
    return false;
  }
  if ((dir->children.at(held)->kind == EntryKind::directory) != directory) {
    *err = failed(call, path, directory ? "Not a directory" : "Is a directory");
    return false;
  }
  return take_away(*dir, held, join_path(parent_of(path), held), removed, err);
}

// Removes depth first. Child names are copied beforehand because each recursive call erases from
// node->children. After a child fails, the rest are still removed, the first error is kept, and
// the directory itself stays. With files d/a and d/b and an unlink cue on d/a, d/b goes, *removed
// rises by one, and d stays.
bool FakeFileSystem::take_away(FakeNode& dir, const std::string& name, const std::string& path, std::uint64_t* removed,
                               std::string* err) {
  const std::shared_ptr<FakeNode> node = dir.children.at(name);
  const bool directory = node->kind == EntryKind::directory;
  bool ok = true;
  if (directory) {
    // A directory that cannot be listed is not entered, and stays.
    if (cued("open_listing", path, err)) return false;
    std::vector<std::string> names;
    for (const auto& child : node->children) names.push_back(child.first);
    for (const std::string& child : names) {
      std::string child_err;
      if (!take_away(*node, child, join_path(path, child), removed, &child_err) && ok) {
        *err = child_err;
        ok = false;
      }
    }
  }
  std::string cue_err;
  // The rmdir or unlink cue is still checked and recorded after a child has failed, but its error
  // replaces *err only when nothing failed earlier.
  if (cued(directory ? "rmdir" : "unlink", path, &cue_err)) {
    if (ok) *err = cue_err;
    return false;
  }
  if (!ok) return false;
  dir.children.erase(name);
  changed(dir);
  ++*removed;
  return true;
}

// Checks run in order (cue, confinement, then erase), so a cued call never reaches the confinement
// check. *removed is added to, not reset.
bool FakeFileSystem::remove_tree(const char* path, std::uint64_t* removed, std::string* err) {
  return !cued("remove_tree", path, err) && !outside_root("remove_tree", path, err) &&
         erase("open", path, true, removed, err);
}

// The count of removed entries is not passed back to the caller.
bool FakeFileSystem::delete_file(const char* path, std::string* err) {
  std::uint64_t removed = 0;
  return !cued("delete_file", path, err) && !outside_root("delete_file", path, err) &&
         erase("unlink", path, false, &removed, err);
}

bool FakeFileSystem::rename_entry(const char* path, const char* new_path, std::string* err) {
  // The cue is keyed by the old path, while confinement is checked on the new path only.
  if (cued("rename_entry", path, err) || outside_root("rename_entry", new_path, err)) return false;
  std::string name, new_name, why;
  const std::shared_ptr<FakeNode> dir = parent(path, &name, &why);
  const std::shared_ptr<FakeNode> new_dir = dir ? parent(new_path, &new_name, &why) : nullptr;
  if (!new_dir || !dir->children.count(name)) {
    *err = failed("rename", path, why.empty() ? kAbsent : why);
    return false;
  }
  // Where names fold, an entry takes another spelling of its own name.
  const std::string taken = held_name(*new_dir, parent_of(new_path), new_name);
  // Any entry at the target fails, except the same entry under another spelling in the same
  // directory. With folding, renaming ".../Readme" to ".../README" finds "Readme" as taken, which
  // equals name, so it proceeds.
  if (!taken.empty() && (new_dir != dir || taken != name)) {
    *err = failed("rename", path, "File exists");
    return false;
  }
  new_dir->children[new_name] = dir->children[name];
  dir->children.erase(name);
  changed(*dir);
  if (new_dir != dir) changed(*new_dir);
  return true;
}

// True only when both paths share a parent, the other spelling is not stored exactly, and folding
// maps it onto this entry. "b/Readme" against "b/README" where only "Readme" exists gives true;
// the same path twice gives false.
bool FakeFileSystem::names_one_entry(const char* path, const char* other_path) {
  std::string name, other, why;
  const std::shared_ptr<FakeNode> dir = parent(path, &name, &why);
  return dir && dir == parent(other_path, &other, &why) && !dir->children.count(other) &&
         held_name(*dir, parent_of(path), other) == name;
}

// Does nothing but let a cue on the destination root make it fail.
bool FakeFileSystem::make_durable(std::string* err) { return !cued("make_durable", confined_to_, err); }

// Builds the chain from the deepest directory up to the root; for "/w/x" it is [x, w, root]. Names
// must match exactly. *exists turns false at the first missing part, and the chain then ends at
// the last directory that exists.
bool FakeFileSystem::ancestry(const char* path, std::vector<DirectoryId>* chain, bool* exists, std::string* err) {
  if (cued("ancestry", path, err)) return false;
  chain->assign(1, DirectoryId{0, root_->id});
  *exists = true;
  std::shared_ptr<FakeNode> dir = root_;
  for (const std::string& part : components(path)) {
    const auto child = dir->children.find(part);
    if (child == dir->children.end()) {
      *exists = false;
      break;
    }
    dir = child->second;
    if (dir->kind != EntryKind::directory) {
      *err = failed("open", path, dir->kind == EntryKind::link ? kLinkOnTheWay : "Not a directory");
      return false;
    }
    chain->insert(chain->begin(), DirectoryId{0, dir->id});
  }
  return true;
}

void FakeCopier::first_backup_copy(const char* source_root, const char* destination_root) {
  std::string err;
  // Failures go to report_ instead of being returned, and the copy stops there.
  if (fs_.cued("first_backup_copy", source_root, &err)) return report_.failure(err);
  copy_tree(source_root, destination_root, true);
}

void FakeCopier::copy_directory(const char* source_dir, const char* destination_dir) {
  std::string err;
  if (fs_.cued("copy_directory", source_dir, &err)) return report_.failure(err);
  copy_tree(source_dir, destination_dir, false);
}

void FakeCopier::copy_file(const char* source_file, const char* destination_dir) {
  std::string err;
  if (fs_.cued("copy_file", source_file, &err)) return report_.failure(err);
  const std::shared_ptr<FakeNode> source = fs_.find(source_file);
  if (!source) return report_.failure(failed("lstat", source_file, kAbsent));
  // destination_dir is joined to last_name by plain concatenation, with no separator added.
  copy_entry(*source, source_file, destination_dir + last_name(source_file));
}

void FakeCopier::copy_directory_metadata(const char* source_dir, const char* destination_dir) {
  std::string err;
  // The cue is keyed by the destination. Only the modification time is copied, and a failure names
  // whichever side is missing.
  if (fs_.cued("copy_directory_metadata", destination_dir, &err)) return report_.failure(err);
  const std::shared_ptr<FakeNode> source = fs_.find(source_dir), destination = fs_.find(destination_dir);
  if (!source || !destination || destination->kind != EntryKind::directory)
    return report_.failure(failed("stat", source ? destination_dir : source_dir, kAbsent));
  destination->modified_ns = source->modified_ns;
}

void FakeCopier::copy_entry(const FakeNode& node, const std::string& source, const std::string& destination) {
  // A longest_path_ of 0 means no limit. A path over the limit fails on either side.
  if (longest_path_ > 0 && (source.size() > longest_path_ || destination.size() > longest_path_))
    return report_.failure(failed("copy", source, "the path is longer than the copier takes"));
  std::string err;
  if (!fs_.put(destination, node, &err)) return report_.failure(err);
  // Each copy counts one entry; bytes are counted for files only.
  report_.copied(1, node.kind == EntryKind::file ? node.content.size() : 0);
}

// The destination directory is made or kept through put before any children are copied. Of two
// names that fold alike, only the first is copied. Subdirectories are always entered; other
// entries are copied unless only_newer holds and the destination is at least as new. The
// directory's time is set last, after all its children.
void FakeCopier::copy_tree(const std::string& source, const std::string& destination, bool only_newer) {
  const std::shared_ptr<FakeNode> from = fs_.find(source);
  if (!from || from->kind != EntryKind::directory) return report_.failure(failed("open", source, "Not a directory"));
  std::string err;
  if (!fs_.put(destination, *from, &err)) return report_.failure(err);
  const std::shared_ptr<FakeNode> to = fs_.find(destination);
  const NameFolding twins = fs_.backup_folding();
  std::set<std::string> seen;
  for (const auto& [name, child] : from->children) {
    if (twins != NameFolding::exact && !seen.insert(folded(name, twins)).second) {
      report_.failure("list(" + join_path(source, name) + "): " + kCaseTwinReason + "; left as it is");
      continue;
    }
    const std::string target = join_path(destination, name);
    const std::shared_ptr<FakeNode> there = fs_.find(target);
    if (child->kind == EntryKind::directory)
      copy_tree(join_path(source, name), target, only_newer);
    else if (!only_newer || !there || child->modified_ns > there->modified_ns)
      copy_entry(*child, join_path(source, name), target);
  }
  to->modified_ns = from->modified_ns;
}

// facts is reset first, so a failure or a missing path leaves it at its defaults. A missing path
// is not an error: it returns true with exists false. A link reports its own node, with size 0 and
// directory false.
bool FakeCopyQuestions::copy_facts(const char* path, CopyFacts* facts, std::string* err) {
  *facts = CopyFacts{};
  if (fs_.cued("copy_facts", path, err)) return false;
  std::string why;
  const std::shared_ptr<FakeNode> node = fs_.find(path, &why);
  if (!why.empty()) {
    *err = failed("lstat", path, why);
    return false;
  }
  if (!node) return true;
  facts->exists = true;
  facts->directory = node->kind == EntryKind::directory;
  facts->size = node->kind == EntryKind::file ? node->content.size() : 0;
  facts->modified = node->modified_ns;
  facts->link = node->kind == EntryKind::link;
  return true;
}

bool FakeCopyQuestions::readable_for_copy(const char* path, std::string* err) {
  if (fs_.cued("readable_for_copy", path, err)) return false;
  std::string why;
  // Any entry found counts as readable, a final link included. Otherwise the reason comes from the
  // link on the way or from why_absent.
  if (fs_.find(path, &why)) return true;
  *err = failed("lstat", path, why.empty() ? why_absent(fs_, path) : why);
  return false;
}

bool FakeCopyQuestions::writable_directory(const char* dir, std::string* err) {
  if (fs_.cued("writable_directory", dir, err)) return false;
  // Opening a directory follows links, each target read from the link's own directory.
  std::string path = dir, why;
  std::shared_ptr<FakeNode> node = fs_.find(path, &why);
  for (int hops = 0; node && node->kind == EntryKind::link && hops < kMostLinksFollowed; ++hops) {
    // A relative target is resolved against the link's own directory: "/w/x" -> "d/e" gives "/w/"
    // + "d/e" = "/w/d/e".
    path = node->content.front() == '/' ? node->content : path.substr(0, path.find_last_of('/') + 1) + node->content;
    node = fs_.find(path, &why);
  }
  if (node && node->kind == EntryKind::directory) return true;
  // The reason comes from the last path reached, but the message names dir as it was asked.
  const std::string reason = !node                              ? why_absent(fs_, path)
                             : node->kind == EntryKind::link ? "Too many levels of symbolic links"
                                                             : "Not a directory";
  *err = failed("open", dir, why.empty() ? reason : why);
  return false;
}

}  // namespace mirt::testing
