#pragma once
// The system's profile functions (GetPrivateProfileStringA and
// WritePrivateProfileStringA), Windows only. Always give a full path: a bare
// file name means the Windows directory to these functions.

#include "system_services.h"

namespace mirtgui {

class RealProfileStore final : public ProfileStore {
 public:
  std::string read(const std::string& path, const std::string& section,
                   const std::string& key) override;
  bool write(const std::string& path, const std::string& section, const std::string& key,
             const std::string& value) override;
  void flush(const std::string& path) override;
};

}  // namespace mirtgui
