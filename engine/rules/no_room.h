#pragma once
// What a copy that found no room on the backup's medium says once it has
// been tried again, after the run's removals, and still does not fit.

#include <cstdint>
#include <optional>
#include <string>

namespace mirt {

// "1.5 MiB": bytes in the largest binary unit that leaves a whole number
// before the point, to one decimal.
std::string size_in_words(std::uint64_t bytes);

// "copy(PATH): no room on the backup's medium: needs 25.0 MiB, 11.8 MiB
// left"; without `left` when the medium gives no count of its free room.
std::string no_room_error(const std::string& path, std::uint64_t needed, std::optional<std::uint64_t> left);

}  // namespace mirt
