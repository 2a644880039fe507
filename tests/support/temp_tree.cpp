#include "support/temp_tree.h"

#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace mirt::test {

TempTree::TempTree() {
  std::random_device random;
  root_ = fs::temp_directory_path() / ("mirt-test-" + std::to_string(random()));
  fs::create_directories(root_);
}

TempTree::~TempTree() {
  std::error_code ignored;
  // Fixtures may hold read-only or locked-down entries: open them up first.
  for (auto it = fs::recursive_directory_iterator(root_, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored))
    if (!it->is_symlink(ignored)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(root_, ignored);
}

void write_file(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << content;
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const fs::path& path) {
  // Opened for reading, a FIFO would wait for a writer and hold up the suite.
  std::error_code unknown;
  const fs::file_status status = fs::status(path, unknown);
  if (fs::exists(status) && !fs::is_regular_file(status))
    return "<" + path.string() + " is not a regular file>";
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void set_local_time(const fs::path& path, int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  const auto system_time = std::chrono::system_clock::from_time_t(when);
  fs::last_write_time(path, std::chrono::file_clock::from_sys(system_time));
}

std::string arg(const fs::path& path) {
  const std::u8string text = fs::path(path).make_preferred().u8string();
  return {text.begin(), text.end()};
}

}  // namespace mirt::test
