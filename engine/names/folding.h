#pragma once
// How a file system tells names apart. Where it folds letter case, two
// names that fold alike are one entry there: the second written lands in the
// first. FAT folds ASCII letters only; exFAT folds by the up-case table
// written at format time and NTFS by its $UpCase, both the Unicode upper case
// of each character of the Basic Multilingual Plane, one to one. Names are
// UTF-8; a byte that begins no valid sequence stands for itself.

#include <string>
#include <string_view>

namespace mirt {

enum class NameFolding { exact, ascii, unicode };

// The name with every letter `folding` maps in upper case.
std::string folded(std::string_view name, NameFolding folding);

// The two names name one entry where names fold as `folding` says.
bool same_folded(std::string_view a, std::string_view b, NameFolding folding);

// The name with every letter `folding` maps in its other case: a spelling a
// medium that folds so takes for the same entry. The name itself when it
// holds no such letter.
std::string other_case(std::string_view name, NameFolding folding);

}  // namespace mirt
