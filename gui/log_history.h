#pragma once
// The window's history of runs. __output.txt holds the last run's log only
// (backup.bat writes it anew each time), so after each run the window
// appends that log to __history.txt in the same directory, between a line
// with the run's date, time and folders and a line with the outcome the
// status line showed. The file is kept to kHistoryLimit bytes by dropping
// the oldest runs; a run whose entry alone is longer keeps its first lines
// and its last ones, with a line that says how much was left out. The last
// entry tells the window, when it opens, when the last run was and how it
// ended.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings.h"
#include "system_services.h"

namespace mirtgui {

inline constexpr char kHistoryName[] = "__history.txt";
inline constexpr std::uint64_t kHistoryLimit = 1024 * 1024;

// The first line of an entry: "==== run 2026-12-17 14:02: C:\src -> D:\bak".
inline constexpr char kEntryHead[] = "==== run ";
// The line that ends it: "==== " and the outcome.
inline constexpr char kEntryEnd[] = "==== ";

// View Log when there is no log.
inline constexpr char kNoLogText[] = "No log yet: __output.txt is written by the first run.";

// One run's entry, every line ended by CR LF; `when` is "2026-12-17 14:02".
std::string history_entry(const std::string& when, const DirectoryPair& pair, std::string_view log,
                          const std::string& outcome);

// `history` (its entries whole or a cut start of one) with `entry` after
// it, the oldest entries dropped until the whole fits in `limit` bytes.
std::string appended_history(std::string_view history, const std::string& entry, std::uint64_t limit);

// "Last run 2026-12-17: Finished 14:02: 3 files copied, 1 entry removed",
// from the last entry of `history`; std::nullopt when it holds
// no whole entry.
std::optional<std::string> last_run_text(std::string_view history);

// Appends the run to kHistoryName in the current directory, its log in the
// window's code page (log_text.h); 0, or the system's error code when it
// could not be written.
unsigned record_run(FileSystem& fs, const std::string& when, const DirectoryPair& pair, std::string_view log,
                    const std::string& outcome);

// last_run_text of kHistoryName in the current directory.
std::optional<std::string> last_recorded_run(FileSystem& fs);

}  // namespace mirtgui
