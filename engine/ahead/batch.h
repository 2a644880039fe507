#pragma once
// What the look-ahead learns about one directory before the walk enters it:
// the listing as the platform gave it, and for each entry the answer the walk
// will ask for. A batch is read by the walk's thread only after a worker has
// finished writing it.

#include <string>
#include <vector>

#include "platform/file_system.h"

namespace mirt {

// A directory the walk will list, and its counterpart in the other tree.
struct WalkedPair {
  std::string listed;
  std::string other;
};

struct FetchedEntry {
  enum class Asked { nothing, lookup, same_file };

  Listing::Found found = Listing::Found::entry;  // entry, refused or left_out
  std::string text;                            // the name, or what refused or left it out
  bool is_directory = false;
  bool is_link = false;
  Asked asked = Asked::nothing;
  EntryKind kind = EntryKind::missing;  // the lookup's answer
  bool same = false;                    // the same-file answer
};

struct Batch {
  WalkedPair directory;  // the one this batch is about
  bool opened = false;
  std::string open_error;
  std::vector<FetchedEntry> entries;
  Listing::Found end = Listing::Found::end;  // end, or failed with `end_error`
  std::string end_error;
  // The subdirectories the walk will enter on these answers, in listing order.
  std::vector<WalkedPair> enter;
};

}  // namespace mirt
