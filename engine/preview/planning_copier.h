#pragma once
// The copier of a preview: it lists each file the platform's copier would
// copy, in the copier's own order and words ("SRC -> DST"), counts it and
// records it in the plan, and copies nothing. A copy over a destination file
// newer than its source has kOverwritesNewerMark at the end of its line. A copy the copier could not
// make (a directory in the way, a destination directory that is missing or
// closed to writing, a path longer than the copier takes) is left out and
// said on standard error; a source that
// cannot be read is a failure, as it would be in the run. A link where the
// destination's medium shows it holds none is said "not kept", as the run
// says it.

#include <optional>
#include <string>
#include <unordered_set>

#include "platform/copier.h"

namespace mirt {

class CopyQuestions;
class Plan;
class Report;

inline constexpr char kOverwritesNewerMark[] = " (overwrites a newer file)";

class PlanningCopier : public Copier {
 public:
  // `real` is the copier the run would use: the walks ask it how it copies;
  // `questions` tell what it would meet on the disk.
  PlanningCopier(const Copier& real, CopyQuestions& questions, Plan& plan, Report& report)
      : real_(real), questions_(questions), plan_(plan), report_(report) {}

  // A preview plans restore runs only: this reports that it was asked.
  void first_backup_copy(const char* source_root, const char* destination_root) override;
  void copy_directory(const char* source_dir, const char* destination_dir) override;
  void copy_file(const char* source_file, const char* destination_dir) override;
  bool follows_links() const override { return real_.follows_links(); }
  std::size_t longest_path() const override { return real_.longest_path(); }
  // A directory's metadata is repaired in silence, so a preview has nothing to show for it.
  void copy_directory_metadata(const char*, const char*) override {}
  void flush() override {}
  bool working() const override { return false; }

 private:
  void plan_tree(const std::string& source, const std::string& destination);
  void plan_file(const std::string& source, const std::string& destination);
  // Plans a directory inside one that is or will be there; false (said) when it cannot be made.
  bool plan_directory(const std::string& source, const std::string& destination);
  // Each entry of dir but "." and ".."; a listing that fails is a failure,
  // and so is a name the platform refuses unless the walks list dir too
  // and report it themselves.
  template <typename Visit>
  void for_each_listed(const std::string& dir, bool walked, Visit visit);
  void would_fail(const std::string& source, const std::string& destination, const std::string& why);
  // Asked of the destination once, without writing to it.
  bool destination_holds_links();

  const Copier& real_;
  CopyQuestions& questions_;
  Plan& plan_;
  Report& report_;
  std::optional<bool> holds_links_;
  // A source folder that changed as the run began is planned a second time.
  std::unordered_set<std::string> links_not_kept_;
};

}  // namespace mirt
