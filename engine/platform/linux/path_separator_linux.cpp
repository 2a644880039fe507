#include "path/path.h"

namespace mirt {

const char kSeparator = '/';

}  // namespace mirt
