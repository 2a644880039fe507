#pragma once
// Asked before each change a walk makes on the strength of a held source
// directory: a copy from it or a removal of what it lacks. Once the directory
// no longer stands at its path (renamed, removed, unmounted, replaced), its
// path reads from another directory or none, so the walk makes no further
// change for it in this run, and says so once.

#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "walk/walk_services.h"

namespace mirt {

class SourceCheck {
 public:
  // `effect` names what is held back, such as "nothing removed from".
  SourceCheck(HeldDirectory& dir, WalkServices& services, const char* effect, std::string_view destination)
      : dir_(dir), services_(services), effect_(effect), destination_(destination) {}

  bool in_place() {
    if (gone_) return false;
    std::string why;
    if (dir_.in_place(&why)) return true;
    gone_ = true;
    services_.failure(why + " (" + effect_ + " " + destination_ + ")");
    return false;
  }

 private:
  HeldDirectory& dir_;
  WalkServices& services_;
  const char* effect_;
  std::string destination_;
  bool gone_ = false;
};

}  // namespace mirt
