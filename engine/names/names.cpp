/*
 * Compares names folding only ASCII letter case, and recognizes the dot entries of listings.
 */
#include "names/names.h"

#include "names/folding.h"

namespace mirt {

bool names_equal(std::string_view a, std::string_view b) { return same_folded(a, b, NameFolding::ascii); }

bool is_dot_entry(std::string_view name) { return name == "." || name == ".."; }

}  // namespace mirt
