#pragma once
// How many days the versions folder keeps what a run removed or replaced.
// Users set it with MIRT_KEEP_DAYS; main reads the variable once and hands
// the answer down.

#include <optional>
#include <string>

namespace mirt {

constexpr int kDefaultKeptDays = 30;
// A hundred years: more is a typing slip, not a wish.
constexpr int kMostKeptDays = 36500;

// The days `text` asks for: the default where it is unset or empty; 0
// turns keeping off. Anything but a whole number from 0 to kMostKeptDays
// is refused, with *why saying so, rather than guessed at: a guess of 0
// would delete what the user meant to keep.
std::optional<int> kept_days(const char* text, std::string* why);

}  // namespace mirt
