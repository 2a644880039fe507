#pragma once

#include <string>
#include <string_view>

namespace mirt {

// Same length and same bytes, with a-z counting as A-Z and no other byte
// mapped. The walks use it to recognise "." and "..".
bool names_equal(std::string_view a, std::string_view b);

// The name with a-z as A-Z: two names fold alike when names_equal holds.
std::string case_folded(std::string_view name);

// True for the "." and ".." entries of a listing, which are never walked.
bool is_dot_entry(std::string_view name);

}  // namespace mirt
