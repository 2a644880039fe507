#pragma once
// What both walks share: go through a directory's listing, extend both
// buffers by each entry's name in listing order, skip "." and "..", and cut
// the buffers back after each entry. A directory that could not be listed
// (a null listing, with open_err saying why), a name that would not fit a
// buffer or one the platform refuses is reported and the walk goes on; an entry the
// platform leaves out of the backup is noted on standard output.

#include <string>
#include <string_view>

#include "path/path.h"
#include "platform/file_system.h"
#include "report.h"
#include "walk/path_buffer.h"
#include "walk/walk_questions.h"
#include "walk/walk_services.h"

namespace mirt {

template <typename Visit>
void for_each_entry(Listing* listing, const std::string& open_err, PathBuffer& listed, PathBuffer& other,
                    WalkServices& services, Visit visit) {
  if (!listing) {
    services.failure(open_err);
    return;
  }
  std::string err;
  DirEntry entry{};
  Listing::Found found = Listing::Found::end;
  // A run that ended (its medium went away) reaches no further entry.
  while (!services.report.ended() && (found = listing->next(&entry, &err)) != Listing::Found::end &&
         found != Listing::Found::failed) {
    if (found == Listing::Found::refused) {
      services.failure(err);
      continue;
    }
    if (found == Listing::Found::left_out) {
      services.note(err + "\n");
      continue;
    }
    const std::string_view name = entry.name;
    const std::size_t listed_length = listed.size();
    const std::size_t other_length = other.size();
    const EntryStep walked = step_into(name, listed, other);
    if (walked == EntryStep::skipped) continue;
    if (walked == EntryStep::too_long) {
      // Left alone, in the one form every failure takes; the buffers' limit
      // stands for the call that cannot be made.
      services.failure("join(" + join_path(listed.view(), name) + "): longer than " +
                              std::to_string(PathBuffer::kCapacity - 1) + " characters; left as it is");
      continue;
    }
    visit(entry);
    listed.cut(listed_length);
    other.cut(other_length);
  }
  if (found == Listing::Found::failed) services.failure(err);
}

}  // namespace mirt
