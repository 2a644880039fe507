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

Settings load_settings(ProfileStore& store, const std::string& ini_path) {
  auto read = [&](const char* key) {
    std::string value = store.read(ini_path, kSettingsSection, key);
    if (value.size() > kSettingsValueMax) value.resize(kSettingsValueMax);
    return value;
  };
  Settings settings;
  settings.fields.from = read(kKeyDirFrom);
  settings.fields.to = read(kKeyDirTo);
  settings.last_backup.from = read(kKeyLastBackupFrom);
  settings.last_backup.to = read(kKeyLastBackupTo);
  // Only a plain "0" turns keeping off: a value the user mistyped keeps.
  settings.keep_removed = read(kKeyKeepRemoved) != "0";
  return settings;
}

std::optional<std::string> save_settings(ProfileStore& store, const std::string& ini_path,
                                         const Settings& settings) {
  // The first refused write ends the save, so the later keys are never
  // attempted; the cache is flushed all the same.
  auto write = [&](const char* key, const std::string& value) {
    return store.write(ini_path, kSettingsSection, key, value);
  };
  std::optional<std::string> error;
  if (!write(kKeyDirFrom, settings.fields.from) || !write(kKeyDirTo, settings.fields.to) ||
      !write(kKeyLastBackupFrom, settings.last_backup.from) ||
      !write(kKeyLastBackupTo, settings.last_backup.to) ||
      !write(kKeyKeepRemoved, settings.keep_removed ? "1" : "0")) {
    error = "Unable to write to " + ini_path;
  }
  store.flush(ini_path);
  return error;
}

}  // namespace mirtgui
