#include <windows.h>

#include "platform/real_profile_store.h"
#include "settings.h"

namespace mirtgui {

std::string RealProfileStore::read(const std::string& path, const std::string& section,
                                   const std::string& key) {
  // 2047 characters and a zero: a longer value comes back cut, as settings.h
  // promises.
  char buffer[kSettingsValueMax + 1] = {};
  const DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), "", buffer,
                                           sizeof buffer, path.c_str());
  return std::string(buffer, n);
}

bool RealProfileStore::write(const std::string& path, const std::string& section,
                             const std::string& key, const std::string& value) {
  return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(),
                                    path.c_str()) != 0;
}

void RealProfileStore::flush(const std::string& path) {
  // All-null arguments flush the system's cached copy of the file.
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, path.c_str());
}

}  // namespace mirtgui
