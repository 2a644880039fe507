#pragma once

namespace mirt {

// The text shown for a wrong number of arguments, without its final line feed.
extern const char kUsageText[];

}  // namespace mirt
