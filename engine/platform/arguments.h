#pragma once

#include <string>
#include <vector>

namespace mirt {

// The process's arguments as UTF-8 texts, split by the platform's own rules.
std::vector<std::string> command_line_arguments(int argc, char** argv);

}  // namespace mirt
