#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "support/process.h"

extern char** environ;

namespace mirt::test {

namespace {

std::string slurp(int fd) {
  std::string text;
  char buffer[65536];
  ssize_t n;
  lseek(fd, 0, SEEK_SET);
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return text;
}

int temporary_file() {
  char name[] = "/tmp/mirt-test-output-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  unlink(name);
  return fd;
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv, const std::string& working_dir) {
  // Files, not pipes: the child may write more than a pipe holds before we read.
  const int out = temporary_file(), err = temporary_file();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, err, 2);
  if (!working_dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) throw std::runtime_error("cannot start " + argv[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ProcessResult result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = slurp(out);
  result.err = slurp(err);
  return result;
}

}  // namespace mirt::test

namespace mirt::test {

std::string engine_program() {
  static const bool keeping_chosen = setenv("MIRT_KEEP_DAYS", "0", 0) == 0;
  (void)keeping_chosen;
  return MIRT_ENGINE_PROGRAM;
}

KeptDays::KeptDays(const char* days) {
  engine_program();
  before_ = getenv("MIRT_KEEP_DAYS");
  setenv("MIRT_KEEP_DAYS", days, 1);
}
KeptDays::~KeptDays() { setenv("MIRT_KEEP_DAYS", before_.c_str(), 1); }
const char* const kLineEnd = "\n";
const bool kQuotesInNames = true;

}  // namespace mirt::test
