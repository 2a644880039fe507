#pragma once
// The file services the walks decide with and act through. One implementation
// per platform is chosen at build time, so the walks never see a platform type
// and one walk serves every system. Failing calls fill *err with
// "call(path): reason"; "not there" is an ordinary result, never an error.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/run_roots.h"
#include "rules/medium_limits.h"

namespace mirt {

// What a lookup of one exact path found. A link is reported as a link, never
// as what it points to, so nothing that trusts the answer follows it.
enum class EntryKind { missing, directory, file, link, failed };

struct DirEntry {
  const char* name;   // valid until the next call to Listing::next
  bool is_directory;  // walked as a directory: a real one, and on Windows a
                      // directory link in the source
  bool is_link;       // a link of any kind, whether walked or not
};

// How a system's volumes name the folders they keep for themselves at their
// root. windows: $RECYCLE.BIN and System Volume Information, in any letter
// case. linux: those as Windows spells them (a stick or disk from Windows)
// and lost+found, which mkfs and fsck keep at a file system's root.
enum class VolumeNaming { windows, linux };

// One open directory listing, in the order the platform gives. It includes
// the "." and ".." entries where the platform lists them.
// Why the second of two source names that differ only in letter case is
// left out where the backup cannot hold both: it would overwrite the first.
constexpr const char* kCaseTwinReason =
    "another entry's name differs from it only in letter case, which the backup does not tell apart";

class Listing {
 public:
  virtual ~Listing() = default;
  enum class Found { entry, end, failed, refused, left_out };
  // Found::failed fills *err; the listing is done after end or failed.
  // Found::refused fills *err for an entry whose name the platform's paths
  // cannot name faithfully, or that cannot be walked as it should: it is
  // left alone and the listing goes on. Found::left_out fills *err with a
  // note on an entry the platform keeps out of the backup on purpose (a
  // source link that would be walked twice or refuses listing): no failure.
  virtual Found next(DirEntry* entry, std::string* err) = 0;
};

// A source directory held open by handle or descriptor for as long as a walk
// is inside it, so that its entries are listed and looked up in the directory
// that was opened, whatever its path names meanwhile. An entry it lacks counts
// as absent only while in_place() holds: a source that was renamed, removed,
// unmounted, unplugged or replaced lacks everything, and that is no absence.
class HeldDirectory {
 public:
  virtual ~HeldDirectory() = default;

  // Null with *err filled when the directory cannot be listed.
  virtual std::unique_ptr<Listing> list(std::string* err) = 0;

  // The kind of one entry, by name, in this directory. EntryKind::missing
  // only for a name the directory does not hold; every other failure
  // (access refused, an I/O error, a device gone) is EntryKind::failed.
  virtual EntryKind lookup(const char* name, std::string* err) = 0;

  // Holds the named subdirectory (a link to one is followed: the source is
  // only read). Null with *err when it is not a directory or cannot be opened.
  virtual std::unique_ptr<HeldDirectory> hold(const char* name, std::string* err) = 0;

  // A name this directory holds, other than `name`, that a medium folding
  // letter case could take for it; empty when there is none. Whether the
  // backup does is FileSystem::names_one_entry's to say. Where lookups
  // themselves ignore letter case (Windows) there is none.
  virtual std::string spelled_otherwise(const char*) { return {}; }

  // What the medium this directory lies on can never hold, as far as that
  // shows without writing to it; where the platform cannot tell, nothing.
  virtual MediumLimits medium_limits() { return {}; }

  // When the directory's entries last changed (an entry added, removed or
  // renamed; its status change time), in nanoseconds since 1970 by the
  // source's own clock. Nothing when the system cannot say.
  virtual std::optional<std::int64_t> change_time() = 0;

  // True while the path still names this very directory: the same device and
  // inode, or volume serial and file ID, as when it was held. False with *err
  // saying what became of it.
  virtual bool in_place(std::string* err) = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Holds a directory for a walk of the source. Null with *err filled when it
  // is not a directory or cannot be listed.
  virtual std::unique_ptr<HeldDirectory> hold(const char* dir, std::string* err) = 0;

  // Null with *err filled when the directory cannot be listed.
  virtual std::unique_ptr<Listing> open_listing(const char* dir, std::string* err) = 0;

  // The same answers as HeldDirectory::lookup, for a whole path of the
  // destination.
  virtual EntryKind lookup(const char* path, std::string* err) = 0;

  // True when both entries are non-directories of the same kind that can be
  // opened for reading now, whose last-write times fall in the same
  // two-second step of local time within the DOS date range (outside it,
  // equal as the destination keeps them), and whose sizes are equal in full.
  // Any failure answers false.
  virtual bool same_file(const char* source, const char* destination) = 0;

  // True when the first backup's newer-files rule replaces the destination
  // file with the source file: the source is newer as the destination keeps
  // times, or the destination is missing or no file. Any failure answers
  // false.
  virtual bool newer_in_source(const char* source, const char* destination) = 0;

  // Asks the destination, once per run before the walks, what it keeps
  // (letter case, times, modes, owners), on a probe entry made and removed
  // in its root; a preview, which writes nothing, never asks. Where the
  // platform's copier and lookups need no such answers, nothing is asked.
  virtual void learn_destination() {}

  // Whether the directory is the root of its volume: on Windows a drive's
  // root or a mounted folder (the volume path of the directory is the
  // directory itself), elsewhere a mount point or the file system's root (it
  // lies on another device than its parent, or is its own parent). False
  // with *err filled when that cannot be told. Nothing is changed.
  virtual bool volume_root(const char* dir, bool* root, std::string* err) = 0;

  // How this system's volumes name the folders they keep for themselves.
  virtual VolumeNaming volume_naming() const = 0;

  // Creates one directory; an existing one is no error.
  virtual bool make_directory(const char* path, std::string* err) = 0;

  // Keeps the engine's own folder out of the user's sight where the system
  // marks that apart from the name (a leading dot hides it elsewhere).
  virtual bool hide(const char*, std::string*) { return true; }

  // Removes a directory and everything beneath it. Links met inside are
  // removed as links; what they point to is never entered. *removed goes up
  // by one for each entry as it goes, the directory itself last, also when
  // the removal fails part way: it counts what went, never what a listing
  // made before promised.
  virtual bool remove_tree(const char* path, std::uint64_t* removed, std::string* err) = 0;

  // Whether the destination takes `other_path`, another spelling of the
  // last name of `path` in the same directory, for the entry at `path`: a
  // lookup of it finds an entry while the directory lists none of that
  // spelling. Read only, so a preview asks it as a run does.
  virtual bool names_one_entry(const char* path, const char* other_path) = 0;

  // Renames one entry of the destination, within its directory (to another
  // spelling of its name) or into another directory of the destination (the
  // versions folder), never replacing another entry.
  virtual bool rename_entry(const char* path, const char* new_path, std::string* err) = 0;

  // Deletes a non-directory entry (a link is deleted itself) in one
  // attempt, a read-only one too, as a tree removal does.
  virtual bool delete_file(const char* path, std::string* err) = 0;

  // Puts everything the run changed on the file system that holds the
  // destination root on stable storage: copies, renames, removals,
  // directories. False with *err when the system says that failed. Where
  // the platform gives an ordinary user no such call, true without doing
  // anything.
  virtual bool make_durable(std::string* err) = 0;
};

// The services of one run. Removals below roots.destination, and the
// listings that decide them, never pass through a link, even one that
// appears while the run goes on. Where source links are walked as
// directories (Windows), one into either root is not: it would be walked
// twice, or for ever.
std::unique_ptr<FileSystem> make_file_system(const RunRoots& roots);

// A directory argument as the walks read it. On Windows a bare drive such as
// "D:" becomes the drive's root "D:\" (the walks list that root and build
// names under it, while "D:" alone names the drive's current directory);
// elsewhere the text is unchanged.
std::string directory_argument(std::string_view dir);

}  // namespace mirt
