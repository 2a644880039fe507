#pragma once
// What a medium can never hold, as far as it shows without being written
// to: sticks (FAT32, exFAT) keep no links, no permission bits and no
// owners, and refuse the names Windows refuses, FAT32 through its FUSE
// driver every name beyond ASCII too. A restore from such a medium judges
// nothing of the destination by what the medium could not have held.

#include <string>
#include <string_view>

namespace mirt {

struct MediumLimits {
  // Names the medium refuses.
  enum class Names { any, windows, windows_ascii };

  bool links = true;
  bool modes = true;   // permission bits of its own, rather than ones it shows for all
  bool owners = true;  // owners of its own
  Names names = Names::any;

  // False for an entry of this name and kind the medium could never hold.
  bool could_hold(std::string_view name, bool is_link) const;
  // The entries it cannot hold, as a note says what it keeps ("no links
  // and no names with any of ..."); empty when it holds every entry.
  std::string lacks() const;
};

}  // namespace mirt
