#include "walk/walk_questions.h"

#include "walk/names.h"

namespace mirt {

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
