#pragma once
// Each run keeps what it removes or replaces in a folder of its own below
// the versions folder, named by the moment the run started in local time,
// as "2026-12-17 18-30-05": no colon, so that every system can hold it, and
// sorted by name it is sorted by age.

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace mirt {

// The folder at the root of a backup that holds the run folders.
constexpr std::string_view kVersionsFolder = ".mirt-versions";

std::string run_folder_name(std::time_t started);

// The moment a run folder's name stands for; nothing for a name that is not
// one (a folder the user put there, a date that does not exist).
std::optional<std::time_t> run_folder_time(std::string_view name);

// A run folder whose run is more than `days` whole days before `now`.
// A name that is no run folder's is never old: what the engine did not make
// it does not drop.
bool run_folder_expired(std::string_view name, std::time_t now, int days);

}  // namespace mirt
