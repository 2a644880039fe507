#pragma once
// The settings file: beside the program, named after it with the
// extension ".ini", section "option", keys "dir_from" and "dir_to" (the
// folder boxes), "last_backup_from" and "last_backup_to" (the pair the
// window last backed up, which tells a restore from a backup) and
// "keep_removed" ("1" or "0": whether runs keep what they remove or replace;
// missing, they do).

#include <cstddef>
#include <optional>
#include <string>

#include "system_services.h"

namespace mirtgui {

inline constexpr char kSettingsSection[] = "option";
inline constexpr char kKeyDirFrom[] = "dir_from";
inline constexpr char kKeyDirTo[] = "dir_to";
inline constexpr char kKeyLastBackupFrom[] = "last_backup_from";
inline constexpr char kKeyLastBackupTo[] = "last_backup_to";
inline constexpr char kKeyKeepRemoved[] = "keep_removed";
// Values are read through a 2048-byte buffer: longer ones come back cut.
inline constexpr std::size_t kSettingsValueMax = 2047;

struct DirectoryPair {
  std::string from;
  std::string to;
  bool operator==(const DirectoryPair&) const = default;
};

struct Settings {
  DirectoryPair fields;       // dir_from, dir_to
  DirectoryPair last_backup;  // last_backup_from, last_backup_to
  bool keep_removed = true;   // keep_removed
  bool operator==(const Settings&) const = default;
};

// The program's own path with its extension replaced by ".ini" (appended
// when the file name has none): only a dot after the last '\' or ':'
// starts an extension.
std::string settings_path_for(const std::string& program_path);

// FormCreate's read: dir_from, dir_to, last_backup_from, last_backup_to,
// then keep_removed; missing keys give "", and keeping on. Values are cut to kSettingsValueMax
// characters whatever the store returns.
Settings load_settings(ProfileStore& store, const std::string& ini_path);

// FormDestroy's write: the keys in the order they are read, then a flush. When a write
// fails the rest is not written and the error text
// "Unable to write to <ini_path>" comes back; std::nullopt on success.
std::optional<std::string> save_settings(ProfileStore& store,
                                         const std::string& ini_path,
                                         const Settings& settings);

}  // namespace mirtgui
