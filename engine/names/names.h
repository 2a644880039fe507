#pragma once

#include <string_view>

namespace mirt {

// Same length and same bytes, with a-z counting as A-Z and no other byte
// mapped: the names volumes give their own folders are compared so.
bool names_equal(std::string_view a, std::string_view b);

// True for the "." and ".." entries of a listing, which are never walked.
bool is_dot_entry(std::string_view name);

}  // namespace mirt
