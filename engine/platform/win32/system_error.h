#pragma once

#include <string>
#include <string_view>

namespace mirt::win32 {

// "call(path): reason", the one form every failure is reported in, with the
// system's own text for the error code.
std::string system_error(const char* call, std::string_view path, unsigned long code);
// The system's own text for the error code, bare.
std::string reason_text(unsigned long code);
// The same for the calling thread's last error.
std::string last_error(const char* call, std::string_view path);

}  // namespace mirt::win32
