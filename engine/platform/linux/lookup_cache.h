#pragma once
// Answers lookups of names in one held directory from one reading of its
// listing instead of one stat per name. The prune walk asks for every
// destination entry's source counterpart, and a listing read in one or two
// getdents64 calls costs less than a stat per name from the second name on.
//
// Only "there, of this kind" comes from the listing; a name it lacks, or
// whose kind it leaves open, is for the caller to look up afresh. So every
// answer that leads to a removal is as fresh as a stat (one lookup, however
// many removals a directory has), and failures keep their reasons.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/file_system.h"

namespace mirt {

class HeldDescriptor;

class LookupCache {
 public:
  // True with *kind when the listing of the held directory names the entry.
  // The first lookup is never answered: a directory asked about once is
  // cheaper to stat than to list.
  bool find(HeldDescriptor& dir, std::string_view name, EntryKind* kind);

  // Whether the listing names exactly `name`: read again first when the
  // directory changed since it was read, and true when it cannot be read,
  // so that only a listing seen to lack the name says it is not there.
  bool lists(HeldDescriptor& dir, std::string_view name);

  // The first name in listing order other than `name` that folds as it does
  // by the Unicode upper case, the widest folding of any medium; empty when
  // there is none.
  std::string spelled_otherwise(HeldDescriptor& dir, std::string_view name);

 private:
  struct Name {
    std::uint32_t offset;
    std::uint32_t length;
    unsigned char type;  // DT_* from the listing
  };
  std::string_view name(const Name& n) const { return {text_.data() + n.offset, n.length}; }
  void read(HeldDescriptor& dir);
  bool listed(std::string_view name) const;

  int asked_ = 0;
  bool read_ = false;
  bool readable_ = false;
  struct timespec read_at_ {};  // the directory's modification time as it was read
  std::vector<char> text_;
  std::vector<Name> names_;  // sorted by text
  std::unordered_map<std::string, std::vector<Name>> by_folded_;  // each in listing order
};

}  // namespace mirt
