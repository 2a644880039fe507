#pragma once
// Answers lookups of names in a directory from one reading of its listing
// instead of one stat per name. The prune walk asks for every destination
// entry's source counterpart, and a listing read in one or two getdents64
// calls costs less than a stat per name from the second name on.
//
// Only "there, of this kind" comes from a listing; a name it lacks, or whose
// kind it leaves open, is for the caller to look up afresh. So every answer
// that leads to a removal is as fresh as a stat, and failures keep their
// reasons. The listings kept are those of the directories that hold the
// latest lookup's path and its ancestors, as a depth-first walk needs them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace mirt {

class LookupCache {
 public:
  // True with *kind when a listing of the path's directory names the entry.
  // The first lookup in a directory is never answered: a directory asked
  // about once is cheaper to stat than to list.
  bool find(std::string_view path, EntryKind* kind);
  // Drops every listing, for a caller that has just changed a tree.
  void clear();

 private:
  struct Name {
    std::uint32_t offset;
    std::uint32_t length;
    unsigned char type;  // DT_* from the listing
  };
  struct Listing {
    std::string dir;
    std::vector<char> text;
    std::vector<Name> names;  // sorted by text
    std::string_view name(const Name& n) const { return {text.data() + n.offset, n.length}; }
  };

  void read(std::string_view dir, Listing* listing);

  std::vector<Listing> stack_;  // reused slots; the first depth_ are live
  std::size_t depth_ = 0;
  std::string asked_once_;
};

}  // namespace mirt
