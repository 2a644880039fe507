#pragma once
// A source directory the user changes while the run prunes its backup: an
// entry renamed, added or removed after the update walk listed it, as an
// editor's save or a folder renamed does. Before the prune removes what the
// directory seems to lack, what it holds now is brought into the backup, so
// an entry renamed during the run is copied under its new name before its
// old one goes. A directory that holds still costs one status call; only a
// changed one is listed again.

#include <cstdint>
#include <optional>

#include "platform/file_system.h"
#include "walk/path_buffer.h"
#include "walk/source_check.h"
#include "walk/walk_services.h"

namespace mirt {

class SourceChanges {
 public:
  // Both buffers hold the directory's paths; the prune extends them. Nothing
  // is brought across from a directory `check` finds gone.
  SourceChanges(HeldDirectory& dir, SourceCheck& check, PathBuffer& source, PathBuffer& destination,
                WalkServices& services);

  enum class Settled {
    unchanged,       // as when its entries were last brought across
    listed_again,    // it had changed and was brought across again: look again
    keeps_changing,  // said once, or the directory is gone: nothing more is removed
  };
  // Asked as the prune enters the directory, and before each removal with
  // the buffers at the entry to remove.
  Settled settle();

  // The prune removed an entry of the backup's directory.
  void removed() { removed_ = true; }

  // After the directory's prune: where it removed anything, an entry that
  // came in under another name meanwhile is brought across too.
  void finish();

 private:
  // Brings the directory across again, the buffers cut back to it.
  void list_again();

  HeldDirectory& dir_;
  SourceCheck& check_;
  PathBuffer& source_;
  PathBuffer& destination_;
  WalkServices& services_;
  const std::size_t source_length_;
  const std::size_t destination_length_;
  std::optional<std::int64_t> seen_;  // the change time its entries were last brought across at
  int listings_ = 0;
  bool asked_ = false;
  bool given_up_ = false;
  bool removed_ = false;
};

}  // namespace mirt
