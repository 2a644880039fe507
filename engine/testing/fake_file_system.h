#pragma once
// The engine's file services and copier kept in memory, so that a unit test
// of the walks sees every call they make and can make any one of them fail.
// Paths are POSIX-style and absolute. The answers keep the contracts of
// platform/file_system.h at their strictest: a link is never followed, not
// even on the way to another entry; a removal, rename or creation meets only
// the kind of entry it is meant for, and removals only below the root the
// changes are confined to; a lookup that fails is never "missing".

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "names/folding.h"
#include "platform/copier.h"
#include "platform/copy_facts.h"
#include "platform/file_system.h"
#include "platform/root_paths.h"

namespace mirt {

class Report;

namespace testing {

struct FakeNode {
  EntryKind kind = EntryKind::directory;  // directory, file or link
  std::uint64_t id = 0;
  std::int64_t modified_ns = 0;  // since the epoch
  std::int64_t changed_at = 0;   // a directory's last change of entries, by the fake's clock
  std::string content;           // a file's bytes, a link's target
  bool volume_root = false;      // a directory a volume is mounted on
  std::map<std::string, std::shared_ptr<FakeNode>> children;
};

class FakeFileSystem : public FileSystem, public RootPaths {
 public:
  // Changes are confined below roots.destination; its volumes name their
  // own folders as `naming` says.
  explicit FakeFileSystem(const RunRoots& roots, VolumeNaming naming = VolumeNaming::linux);

  // The tree, built before a run; missing parents are made as directories.
  void add_directory(const std::string& path);
  // A directory that is a volume's root, as a drive or a mount point is; the
  // fake's own root is one too.
  void add_volume_root(const std::string& path);
  void add_file(const std::string& path, const std::string& content, std::int64_t modified_ns);
  void add_link(const std::string& path, const std::string& target);
  // Moves an entry as another program would: no call is recorded.
  void move(const std::string& from, const std::string& to);
  // From now on the names of entries below `dir` fold as `folding` says, as
  // on a stick: a path names the entry whose name folds alike, a copy or a
  // new directory lands in it, and the second of two source names that fold
  // alike is refused by the source's listing, as the platforms refuse it
  // where the backup folds. A held directory's lookups stay exact.
  void fold_names(const std::string& dir, NameFolding folding) {
    folded_below_ = dir;
    folding_ = folding;
  }
  // How the names of the destination root fold.
  NameFolding backup_folding() const { return folding_in(confined_to_); }

  // From now on the method `call` (its name, as "lookup" or "copy_file")
  // fails on `path` with "call(path): reason"; same_file answers false.
  // "unlink" and "rmdir" fail one entry inside a tree removal, and
  // "open_listing" keeps a tree removal out of that directory too.
  void fail(const std::string& call, const std::string& path, const std::string& reason) {
    cues_[{call, path}] = reason;
  }
  // Moves on by a second for every change of a directory's entries, by the
  // walks or by another program: the clock of change_time(), in nanoseconds
  // since 1970 with a fraction, as a fine clock gives them.
  std::int64_t clock() const { return clock_; }
  // Every call made of the fake and of its copier, as "call(path)", in order.
  const std::vector<std::string>& calls() const { return calls_; }

  // Everything below `root`: relative path -> "<dir>", "-> target" for a
  // link, or a file's content and "@" its whole seconds.
  std::map<std::string, std::string> tree(const std::string& root) const;

  // Records the call; true with *err filled when it is cued to fail.
  bool cued(const std::string& call, const std::string& path, std::string* err);
  // The entry `path` names, the last component not followed; null when
  // there is none, with *err saying why when that is a link on the way.
  std::shared_ptr<FakeNode> find(const std::string& path, std::string* err = nullptr) const;
  // Puts a copy of `node` without its children at `path`: a file or link
  // replaces a file or link there, a directory keeps one there. False with
  // *err when the parent is no directory or the kinds do not fit.
  bool put(const std::string& path, const FakeNode& node, std::string* err);

  std::unique_ptr<HeldDirectory> hold(const char* dir, std::string* err) override;
  std::unique_ptr<Listing> open_listing(const char* dir, std::string* err) override;
  EntryKind lookup(const char* path, std::string* err) override;
  bool same_file(const char* source, const char* destination) override;
  bool newer_in_source(const char* source, const char* destination) override;
  void learn_destination() override;
  bool volume_root(const char* dir, bool* root, std::string* err) override;
  VolumeNaming volume_naming() const override { return naming_; }
  bool make_directory(const char* path, std::string* err) override;
  bool remove_tree(const char* path, std::uint64_t* removed, std::string* err) override;
  bool names_one_entry(const char* path, const char* other_path) override;
  bool rename_entry(const char* path, const char* new_path, std::string* err) override;
  bool delete_file(const char* path, std::string* err) override;
  bool make_durable(std::string* err) override;
  bool ancestry(const char* path, std::vector<DirectoryId>* chain, bool* exists, std::string* err) override;
  bool opens_as_source(const char* dir, std::string* err) override;

 private:
  std::shared_ptr<FakeNode> new_node(EntryKind kind);
  void changed(FakeNode& dir) {
    clock_ += 1000000001;
    dir.changed_at = clock_;
  }
  // The directory a source hold or check of `dir` (recorded as `call`)
  // finds; null with *err as the platform's open would say.
  std::shared_ptr<FakeNode> source_directory(const char* call, const char* dir, std::string* err);
  // The directory that holds `path` and the path's last component.
  std::shared_ptr<FakeNode> parent(const std::string& path, std::string* name, std::string* err) const;
  std::shared_ptr<FakeNode> made_parent(const std::string& path, std::string* name);
  // How names in the directory at `dir` compare.
  NameFolding folding_in(const std::string& dir) const;
  // The name under which `dir` (at path `dir_path`) holds what `name` names:
  // `name` itself, or where names fold there one that folds alike; empty
  // when it holds none.
  std::string held_name(const FakeNode& dir, const std::string& dir_path, const std::string& name) const;
  // Removes the entry at `path`, which must be a directory or must not be.
  bool erase(const char* call, const std::string& path, bool directory, std::uint64_t* removed, std::string* err);
  // Removes `name` from `dir`, a directory's entries first, each counted as
  // it goes. An entry cued with "unlink" (a non-directory), "rmdir" or
  // "open_listing" (a directory) on its path stays, and so does every
  // directory above it.
  bool take_away(FakeNode& dir, const std::string& name, const std::string& path, std::uint64_t* removed,
                 std::string* err);
  // A removal or rename anywhere but below the destination root: the walks
  // never ask for one, so it is refused.
  bool outside_root(const char* call, const std::string& path, std::string* err) const;

  std::shared_ptr<FakeNode> root_;
  std::uint64_t next_id_ = 1;
  std::int64_t clock_ = 1600000000LL * 1000000000;
  const std::string confined_to_;
  const VolumeNaming naming_;
  std::string folded_below_;
  NameFolding folding_ = NameFolding::exact;
  std::map<std::pair<std::string, std::string>, std::string> cues_;
  std::vector<std::string> calls_;
};

// The copier over the fake: it records each request in the fake's calls,
// copies in the fake tree as the platform's copier does (links as links,
// times kept) and reports what it copied and what failed.
// A longest_path other than 0 is kept as the copier's contract says: a file
// whose source or destination path is longer is refused with a failure.
class FakeCopier : public Copier {
 public:
  FakeCopier(FakeFileSystem& fs, Report& report, std::size_t longest_path = 0)
      : fs_(fs), report_(report), longest_path_(longest_path) {}

  void first_backup_copy(const char* source_root, const char* destination_root) override;
  void copy_directory(const char* source_dir, const char* destination_dir) override;
  void copy_file(const char* source_file, const char* destination_dir) override;
  void copy_directory_metadata(const char* source_dir, const char* destination_dir) override;
  void flush() override {}
  bool working() const override { return false; }
  bool follows_links() const override { return false; }
  std::size_t longest_path() const override { return longest_path_; }

 private:
  void copy_tree(const std::string& source, const std::string& destination, bool only_newer);
  void copy_entry(const FakeNode& node, const std::string& source, const std::string& destination);

  FakeFileSystem& fs_;
  Report& report_;
  const std::size_t longest_path_;
};

// The copy questions answered from the fake's tree, each call recorded in
// the fake's calls. As on the platforms, an absent entry is an answer to
// copy_facts and a failure to the other two; a link is taken as a link, but
// writable_directory opens what it leads to, as opening a directory does; a
// call cued on the fake ("copy_facts", "readable_for_copy",
// "writable_directory") fails as cued. A cue says what the real disk would
// refuse: an unreadable file, a directory closed to writing.
class FakeCopyQuestions : public CopyQuestions {
 public:
  explicit FakeCopyQuestions(FakeFileSystem& fs) : fs_(fs) {}

  bool copy_facts(const char* path, CopyFacts* facts, std::string* err) override;
  bool readable_for_copy(const char* path, std::string* err) override;
  bool writable_directory(const char* dir, std::string* err) override;

 private:
  FakeFileSystem& fs_;
};

}  // namespace testing
}  // namespace mirt
