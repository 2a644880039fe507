#include "walk/path_buffer.h"

#include <cstring>

#include "path/path.h"

namespace mirt {

bool PathBuffer::assign(std::string_view text) {
  if (text.size() >= kCapacity) return false;
  std::memcpy(text_, text.data(), text.size());
  length_ = text.size();
  text_[length_] = '\0';
  return true;
}

bool PathBuffer::push(std::string_view name) {
  const std::size_t separator = separators_after(view());
  if (length_ + separator + name.size() >= kCapacity) return false;
  text_[length_] = kSeparator;
  std::memcpy(text_ + length_ + separator, name.data(), name.size());
  length_ += separator + name.size();
  text_[length_] = '\0';
  return true;
}

void PathBuffer::cut(std::size_t length) {
  length_ = length;
  text_[length_] = '\0';
}

}  // namespace mirt
