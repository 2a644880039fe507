#include "run_history.h"

#include <cctype>

namespace mirtgui {
namespace {

std::string folder_key(std::string text) {
  while (text.size() > 1 && text.back() == '\\' && text[text.size() - 2] != ':') text.pop_back();
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool same_pair(const DirectoryPair& a, const DirectoryPair& b) {
  return same_folder(a.from, b.from) && same_folder(a.to, b.to);
}

}  // namespace

bool same_folder(const std::string& a, const std::string& b) {
  return folder_key(a) == folder_key(b);
}

bool is_restore_of(const DirectoryPair& run, const DirectoryPair& last_backup) {
  return !last_backup.from.empty() && same_pair(run, {last_backup.to, last_backup.from});
}

bool asks_before_any_loss(const DirectoryPair& run, const DirectoryPair& last_backup,
                          std::uint64_t destination_entries) {
  if (is_restore_of(run, last_backup)) return true;
  return !same_pair(run, last_backup) && destination_entries > 0;
}

}  // namespace mirtgui
