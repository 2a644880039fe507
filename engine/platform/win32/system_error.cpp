#include "platform/win32/system_error.h"

#include <windows.h>

#include "platform/win32/text.h"

namespace mirt::win32 {

std::string reason_text(unsigned long code) {
  wchar_t text[512];
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                sizeof text / sizeof text[0], nullptr);
  // The system's texts end with a full stop and a line end; ours end bare.
  while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L'.' ||
                        text[length - 1] == L' '))
    --length;
  return length > 0 ? to_utf8({text, length}) : "error " + std::to_string(code);
}

std::string system_error(const char* call, std::string_view path, unsigned long code) {
  return std::string(call) + "(" + std::string(path) + "): " + reason_text(code);
}

std::string last_error(const char* call, std::string_view path) { return system_error(call, path, GetLastError()); }

}  // namespace mirt::win32
