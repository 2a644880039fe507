#pragma once
// Names that other systems allow (a Unix disk seen through Wine, a network
// share) but that a Windows path cannot name faithfully: the path would name
// another entry (a trailing dot or space is dropped), a device (NUL, CON.txt),
// a data stream (':'), or a pattern ('*', '?'). The walks leave such entries
// alone rather than copy or delete the wrong one.

#include <string_view>

namespace mirt::win32 {

// Why the name cannot be used, or null when it can. "." and ".." can.
const char* unusable_name(std::wstring_view name);

}  // namespace mirt::win32
