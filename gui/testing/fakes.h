#pragma once
// Fakes of the front-end's system seams: they record what the logic asked
// for and fail on cue.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "folder_picker.h"
#include "system_services.h"

namespace mirtgui::testing {

class FakeFileSystem final : public FileSystem {
 public:
  std::set<std::string> files;
  std::set<std::string> directories;
  std::set<std::string> undeletable;      // delete_file refuses these
  std::set<std::string> unwritable;       // write_file refuses these
  std::set<std::string> uncreatable;      // create_directory refuses these
  std::map<std::string, std::string> contents;
  std::vector<std::string> log;           // "mkdir X", "rm X", "write X"

  bool file_exists(const std::string& p) override { return files.count(p) > 0; }
  bool directory_exists(const std::string& p) override {
    queries.push_back("dir? " + p);
    return directories.count(p) > 0;
  }
  std::vector<std::string> queries;  // "dir? X", in order
  bool create_directory(const std::string& p) override {
    log.push_back("mkdir " + p);
    if (uncreatable.count(p) || directories.count(p) || files.count(p)) return false;
    // Like the system: the parent must exist (a drive or the root always does).
    const std::size_t cut = p.find_last_of('\\');
    const std::string parent = cut == std::string::npos ? std::string() : p.substr(0, cut);
    if (!parent.empty() && parent.back() != ':' && !directories.count(parent)) return false;
    directories.insert(p);
    return true;
  }
  bool delete_file(const std::string& p) override {
    log.push_back("rm " + p);
    if (!files.count(p) || undeletable.count(p)) return false;
    files.erase(p);
    contents.erase(p);
    return true;
  }
  std::optional<std::uint64_t> file_size(const std::string& p) override {
    if (!files.count(p)) return std::nullopt;
    return contents[p].size();
  }
  std::string read_from(const std::string& p, std::uint64_t offset) override {
    const std::string& bytes = contents[p];
    return offset < bytes.size() ? bytes.substr(static_cast<std::size_t>(offset)) : std::string();
  }
  unsigned write_file(const std::string& p, const std::string& bytes) override {
    log.push_back("write " + p);
    if (unwritable.count(p) || directories.count(p)) return 5;  // ERROR_ACCESS_DENIED
    files.insert(p);
    contents[p] = bytes;
    return 0;
  }
};

class FakeProfileStore final : public ProfileStore {
 public:
  // (path, section, key) -> value
  std::map<std::tuple<std::string, std::string, std::string>, std::string> values;
  std::set<std::string> refused_keys;
  std::vector<std::string> log;  // "read K", "write K=V", "flush P"

  std::string read(const std::string& path, const std::string& section,
                   const std::string& key) override {
    log.push_back("read " + key);
    auto it = values.find({path, section, key});
    return it == values.end() ? std::string() : it->second;
  }
  bool write(const std::string& path, const std::string& section, const std::string& key,
             const std::string& value) override {
    log.push_back("write " + key + "=" + value);
    if (refused_keys.count(key)) return false;
    values[{path, section, key}] = value;
    return true;
  }
  void flush(const std::string& path) override { log.push_back("flush " + path); }
};

class FakeFolderDialog final : public FolderDialog {
 public:
  std::optional<std::string> answer;  // std::nullopt: the user cancels
  std::vector<std::pair<std::string, std::string>> shown;  // (prompt, preselect)

  std::optional<std::string> browse(const std::string& prompt,
                                    const std::string& preselect) override {
    shown.emplace_back(prompt, preselect);
    return answer;
  }
};

}  // namespace mirtgui::testing
