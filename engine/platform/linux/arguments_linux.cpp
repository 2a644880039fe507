#include "platform/arguments.h"

namespace mirt {

std::vector<std::string> command_line_arguments(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace mirt
