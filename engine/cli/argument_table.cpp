/*
 * Gathers argv into the fixed table: collect walks the arguments in order, and fill writes each
 * one's text into the slot at count_. count_ advances only once a slot is whole, so an open group
 * keeps appending to the same slot.
 */
#include "cli/argument_table.h"

#include <cstring>

namespace mirt {

bool ArgumentTable::fill(std::string_view text, bool append) {
  std::size_t& length = lengths_[count_];
  const std::size_t start = append ? length : 0;
  // The terminator needs a byte too: 4095 characters give 0 + 4095 < 4096 and fit, but 4096 do
  // not.
  if (start + text.size() >= kSlotSize) return false;
  std::memcpy(slots_[count_] + start, text.data(), text.size());
  length = start + text.size();
  slots_[count_][length] = '\0';
  return true;
}

ArgumentTable::Result ArgumentTable::collect(int argc, const char* const* argv) {
  count_ = 0;
  bool group_open = false;
  for (int i = 0; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (count_ == kSlots) return Result::too_many;
    if (group_open) {
      if (!fill(arg, true)) return Result::too_long;
      if (lengths_[count_] > 0 && slots_[count_][lengths_[count_] - 1] == '"') {
        slots_[count_][--lengths_[count_]] = '\0';
        ++count_;
        group_open = false;
      }
    } else if (i > 0 && !arg.empty() && arg.front() == '"') {
      // The opening argument is not tested for its own closing quote.
      if (!fill(arg.substr(1), false)) return Result::too_long;
      group_open = true;
    } else {
      if (!fill(arg, false)) return Result::too_long;
      ++count_;
    }
  }
  return Result::ok;
}

}  // namespace mirt
