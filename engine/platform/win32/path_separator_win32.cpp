#include "path/path.h"

namespace mirt {

// Windows also reads '/', but its own tools and messages write '\'.
const char kSeparator = '\\';

}  // namespace mirt
