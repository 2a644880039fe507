#pragma once

#include <cstring>
#include <string>

namespace mirt {

// "call(path): reason", the one form every failure is reported in.
inline std::string system_error(const char* call, const std::string& path, int errnum) {
  return std::string(call) + "(" + path + "): " + std::strerror(errnum);
}

}  // namespace mirt
