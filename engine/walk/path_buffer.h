#pragma once
// One path, extended in place by the walks and cut back after each entry, so
// a single pair of buffers serves the whole recursion. A path that would not
// fit is refused, never cut short.

#include <cstddef>
#include <string>
#include <string_view>

namespace mirt {

class PathBuffer {
 public:
  static constexpr std::size_t kCapacity = 2048;  // including the terminator

  // False (buffer unchanged) when the text does not fit.
  bool assign(std::string_view text);
  // Appends a name as join_path does; false (buffer unchanged) when the
  // result would not fit.
  bool push(std::string_view name);
  void cut(std::size_t length);

  const char* c_str() const { return text_; }
  std::size_t size() const { return length_; }
  std::string_view view() const { return {text_, length_}; }
  // The path of `other` beside the entry `name` the buffer ends in.
  std::string sibling(std::string_view name, std::string_view other) const {
    return std::string(view().substr(0, length_ - name.size())) + std::string(other);
  }

 private:
  char text_[kCapacity] = {};
  std::size_t length_ = 0;
};

}  // namespace mirt
