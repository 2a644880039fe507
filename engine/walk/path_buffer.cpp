#include "walk/path_buffer.h"

#include <cstring>

#include "platform/console.h"

namespace mirt {

namespace {

std::size_t separator_after(std::string_view dir) { return !dir.empty() && dir.back() == kSeparator ? 0 : 1; }

}  // namespace

bool PathBuffer::assign(std::string_view text) {
  if (text.size() >= kCapacity) return false;
  std::memcpy(text_, text.data(), text.size());
  length_ = text.size();
  text_[length_] = '\0';
  return true;
}

bool PathBuffer::push(std::string_view name) {
  const std::size_t separator = separator_after(view());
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

std::string join_path(std::string_view dir, std::string_view name) {
  std::string path(dir);
  if (separator_after(dir) == 1) path += kSeparator;
  path += name;
  return path;
}

bool is_joined(std::string_view path, std::string_view dir, std::string_view name) {
  const std::size_t separator = separator_after(dir);
  return path.size() == dir.size() + separator + name.size() && path.substr(0, dir.size()) == dir &&
         (separator == 0 || path[dir.size()] == kSeparator) && path.substr(dir.size() + separator) == name;
}

}  // namespace mirt
