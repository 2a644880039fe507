#include "error_box.h"

namespace mirtgui {

std::string error_box_caption(const std::string& program_path) {
  const std::size_t name_start = program_path.find_last_of("\\:/");
  std::string name =
      name_start == std::string::npos ? program_path : program_path.substr(name_start + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.resize(dot);
  for (std::size_t i = 1; i < name.size(); ++i) {
    if (name[i] >= 'A' && name[i] <= 'Z') name[i] = static_cast<char>(name[i] - 'A' + 'a');
  }
  return name;
}

std::string error_box_text(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
    return message + ".";
  }
  return message;
}

}  // namespace mirtgui
