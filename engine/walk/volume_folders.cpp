#include "walk/volume_folders.h"

#include "walk/walk_questions.h"
#include "walk/walk_services.h"

namespace mirt {

const VolumeFolders::Root& VolumeFolders::root_of(std::string_view dir) {
  const auto known = roots_.find(dir);
  if (known != roots_.end()) return known->second;
  Root answer;
  answer.known = fs_.volume_root(std::string(dir).c_str(), &answer.root, &answer.err);
  return roots_.emplace(std::string(dir), std::move(answer)).first->second;
}

VolumeFolders::Verdict VolumeFolders::judge(std::string_view dir, std::string_view name, std::string* err) {
  if (!volume_folder_name(name, naming_)) return Verdict::ordinary;
  const Root& answer = root_of(dir);
  if (!answer.known) {
    *err = answer.err;
    return Verdict::unknown;
  }
  return answer.root ? Verdict::volume_own : Verdict::ordinary;
}

bool VolumeFolders::may_be_root(std::string_view dir) {
  const Root& answer = root_of(dir);
  return answer.root || !answer.known;
}

VolumeFolders::Verdict judge_entry(const PathBuffer& entry, std::size_t dir_length, std::string_view name,
                                   std::string_view kept, WalkServices& services) {
  std::string err;
  VolumeFolders& volumes = services.volume_folders;
  const VolumeFolders::Verdict verdict = volumes.judge(entry.view().substr(0, dir_length), name, &err);
  if (verdict == VolumeFolders::Verdict::ordinary || !volumes.first_word(entry.view())) return verdict;
  if (verdict == VolumeFolders::Verdict::volume_own)
    services.note("left alone: " + std::string(entry.view()) + " (the volume's own)\n");
  else
    services.failure(err + " (" + std::string(kept) + " left as it is)");
  return verdict;
}

bool left_alone(const PathBuffer& entry, std::size_t dir_length, std::string_view name, WalkServices& services) {
  return judge_entry(entry, dir_length, name, entry.view(), services) != VolumeFolders::Verdict::ordinary;
}

}  // namespace mirt
