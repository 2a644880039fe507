#pragma once
// The folders a volume keeps for itself at its root (its recycle bin, the
// system's restore points, what fsck found) are the volume's, not the tree's
// that starts there: a backup onto a drive's root never removes them, a
// backup of one never copies them, and neither compares them. Only at a
// volume's root, never deeper: a "System Volume Information" in an ordinary
// folder is an ordinary entry. The platform is asked whether a directory is
// a volume's root only for one that holds such a name, and once a run.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "walk/path_buffer.h"

namespace mirt {

struct WalkServices;

class VolumeFolders {
 public:
  explicit VolumeFolders(FileSystem& fs) : fs_(fs), naming_(fs.volume_naming()) {}

  enum class Verdict { ordinary, volume_own, unknown };
  // The entry `name` of the directory `dir`: its volume's own when it bears
  // the name of such a folder and `dir` is a volume's root; unknown, with
  // *err, when the platform cannot tell whether `dir` is one.
  Verdict judge(std::string_view dir, std::string_view name, std::string* err);

  // Whether `dir` is a volume's root, or may be: the platform cannot tell.
  bool may_be_root(std::string_view dir);

  // True the first time the run asks about `path`: what is said of an entry
  // left alone is said once, however often the walks come by it.
  bool first_word(std::string_view path) { return said_.emplace(path).second; }

  VolumeNaming naming() const { return naming_; }

 private:
  struct Root {
    bool known = false;
    bool root = false;
    std::string err;
  };
  const Root& root_of(std::string_view dir);

  FileSystem& fs_;
  const VolumeNaming naming_;
  std::map<std::string, Root, std::less<>> roots_;
  std::set<std::string, std::less<>> said_;
};

// What a walk makes of the entry at the end of `entry`, whose directory is
// the first `dir_length` characters of it: the verdict, and the first time
// the run comes by it, "left alone: PATH (the volume's own)" on standard
// output for one that is, or for one that cannot be told the failure, with
// "(KEPT left as it is)" after it.
VolumeFolders::Verdict judge_entry(const PathBuffer& entry, std::size_t dir_length, std::string_view name,
                                   std::string_view kept, WalkServices& services);

// True for an entry that is its volume's own, or may be: the walk leaves it
// as it is, and what stands at its place on the other side.
bool left_alone(const PathBuffer& entry, std::size_t dir_length, std::string_view name, WalkServices& services);

}  // namespace mirt
