#pragma once
// The engine's arguments, gathered into a fixed table. An argument that
// begins with a double quote opens a group: the arguments after it are
// appended without a separator until one ends with a double quote, so a path
// that arrived in pieces is whole again.

#include <cstddef>
#include <string_view>

namespace mirt {

class ArgumentTable {
 public:
  static constexpr int kSlots = 8;
  static constexpr std::size_t kSlotSize = 4096;  // including the terminator

  enum class Result { ok, too_many, too_long };

  // Slot 0 takes the program path; a group still open at the end is not
  // counted. too_many: more than kSlots would be filled; too_long: a slot's
  // text would not fit.
  Result collect(int argc, const char* const* argv);

  int count() const { return count_; }
  std::string_view slot(int i) const { return {slots_[i], lengths_[i]}; }

 private:
  bool fill(std::string_view text, bool append);

  char slots_[kSlots][kSlotSize] = {};
  std::size_t lengths_[kSlots] = {};
  int count_ = 0;
};

}  // namespace mirt
