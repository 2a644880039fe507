#include "walk/walk_questions.h"

#include "names/names.h"

namespace mirt {

bool volume_folder_name(std::string_view name, VolumeNaming naming) {
  if (naming == VolumeNaming::windows)
    return names_equal(name, "$RECYCLE.BIN") || names_equal(name, "System Volume Information");
  return name == "$RECYCLE.BIN" || name == "System Volume Information" || name == "lost+found";
}

EntryStep step_into(std::string_view name, PathBuffer& listed, PathBuffer& other) {
  if (is_dot_entry(name)) return EntryStep::skipped;
  const std::size_t listed_length = listed.size();
  if (!listed.push(name)) return EntryStep::too_long;
  if (!other.push(name)) {
    listed.cut(listed_length);
    return EntryStep::too_long;
  }
  return EntryStep::walked;
}

}  // namespace mirt
