#include "support/ansi_path.h"

#include <windows.h>

namespace mirt::test {

std::filesystem::path ansi_path(const std::string& text) {
  // A character of an ANSI code page takes one or two bytes and always one
  // UTF-16 unit, so the bytes' count is room enough.
  std::wstring wide(text.size(), L'\0');
  const int length =
      text.empty() ? 0
                   : MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                         wide.data(), static_cast<int>(wide.size()));
  wide.resize(static_cast<std::size_t>(length > 0 ? length : 0));
  return wide;
}

}  // namespace mirt::test
