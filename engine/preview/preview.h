#pragma once
// `mirt FROM TO preview`: the restore run, with file services and a copier
// that plan instead of acting, so every decision is the walks' own and
// nothing on disk changes. The run ends it with the summary line.

#include <memory>

#include "platform/copy_facts.h"
#include "platform/root_paths.h"
#include "platform/run_roots.h"
#include "preview/plan.h"
#include "preview/planning_copier.h"
#include "preview/planning_file_system.h"

namespace mirt {

class FileSystem;
class Report;

extern const char kPreviewWord[];

class Preview {
 public:
  // `keeping`: the run would keep what it removes or replaces.
  Preview(const RunRoots& roots, FileSystem& real_fs, RootPaths& real_paths, const Copier& real_copier,
          std::unique_ptr<CopyQuestions> questions, Report& report, bool keeping)
      : report_(report),
        keeping_(keeping),
        questions_(std::move(questions)),
        plan_(roots, real_fs, *questions_),
        fs_(real_fs, real_paths, plan_),
        copier_(real_copier, *questions_, plan_, report) {}

  FileSystem& file_system() { return fs_; }
  RootPaths& root_paths() { return fs_; }
  Copier& copier() { return copier_; }
  // Counts what the destination holds now and writes the summary line.
  void summary();

 private:
  Report& report_;
  const bool keeping_;
  const std::unique_ptr<CopyQuestions> questions_;
  Plan plan_;
  PlanningFileSystem fs_;
  PlanningCopier copier_;
};

}  // namespace mirt
