#include "settings.h"

namespace mirtgui {

std::string settings_path_for(const std::string& program_path) {
  const std::size_t name_start = program_path.find_last_of("\\:/");
  const std::size_t dot = program_path.find_last_of('.');
  const bool has_extension =
      dot != std::string::npos && (name_start == std::string::npos || dot > name_start);
  const std::string stem = has_extension ? program_path.substr(0, dot) : program_path;
  return stem + ".ini";
}

DirectoryPair load_settings(ProfileStore& store, const std::string& ini_path) {
  auto read = [&](const char* key) {
    std::string value = store.read(ini_path, kSettingsSection, key);
    if (value.size() > kSettingsValueMax) value.resize(kSettingsValueMax);
    return value;
  };
  DirectoryPair dirs;
  dirs.from = read(kKeyDirFrom);
  dirs.to = read(kKeyDirTo);
  return dirs;
}

std::optional<std::string> save_settings(ProfileStore& store, const std::string& ini_path,
                                         const DirectoryPair& dirs) {
  // The first refused write ends the save, so the second key is never
  // attempted; the cache is flushed all the same.
  std::optional<std::string> error;
  if (!store.write(ini_path, kSettingsSection, kKeyDirFrom, dirs.from) ||
      !store.write(ini_path, kSettingsSection, kKeyDirTo, dirs.to)) {
    error = "Unable to write to " + ini_path;
  }
  store.flush(ini_path);
  return error;
}

}  // namespace mirtgui
