#pragma once

#include <cstring>
#include <string>

namespace mirt {

// "call(path): reason", the one form every failure is reported in. Called
// by the copy and look-ahead workers too: strerror's buffer is shared by
// every thread, strerror_r's is the caller's.
inline std::string system_error(const char* call, const std::string& path, int errnum) {
  char buffer[256];
  return std::string(call) + "(" + path + "): " + strerror_r(errnum, buffer, sizeof buffer);
}

}  // namespace mirt
