// The shortcuts of the Linux file services against the kernel's own answers:
// each lookup alike, and whole runs printing the same lines in the same order.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/run.h"
#include "platform/copier.h"
#include "platform/linux/file_system_linux.h"
#include "report.h"

namespace mirt {
namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/mirt-shortcuts-XXXXXX";
    path_ = mkdtemp(name);
  }
  ~TempDir() { fs::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Contents and a fixed time, so that two builds of a tree are the same tree.
void put(const std::string& path, const std::string& text, long seconds = 1'600'000'000) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << text;
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

void dir(const std::string& path) { fs::create_directories(path); }

// A source and a backup that differ in every way the walks decide on.
void build_pair(const std::string& root) {
  const std::string s = root + "/src", d = root + "/dst";
  for (int i = 0; i < 30; ++i) {
    put(s + "/many/f" + std::to_string(i), "same " + std::to_string(i));
    put(d + "/many/f" + std::to_string(i), "same " + std::to_string(i));
  }
  put(s + "/many/grown", "longer text");
  put(d + "/many/grown", "short");
  put(s + "/many/touched", "text", 1'600'000'100);
  put(d + "/many/touched", "text");
  put(s + "/many/.hidden", "h");
  put(s + "/many/..x", "dots");
  put(d + "/many/..x", "dots");
  put(d + "/many/stale", "gone from the source");
  put(d + "/many/Upper", "another case of a source name");
  put(s + "/many/upper", "u");
  dir(s + "/many/sub/deeper");
  put(s + "/many/sub/deeper/leaf", "leaf");
  dir(d + "/many/sub");
  put(d + "/many/sub/old/a", "a");
  put(d + "/many/sub/old/b", "b");
  dir(s + "/new_dir/inner");
  put(s + "/new_dir/inner/x", "x");
  dir(s + "/dir_over_file");
  put(s + "/dir_over_file/y", "y");
  put(d + "/dir_over_file", "a file where the source has a directory");
  put(s + "/file_over_dir", "f");
  put(d + "/file_over_dir/z", "z");
  dir(s + "/linked");
  put(s + "/linked/w", "w");
  dir(d + "/elsewhere");
  fs::create_directory_symlink("elsewhere", d + "/linked");
  fs::create_symlink("many/f1", s + "/link_to_file");
  fs::create_symlink("nowhere", d + "/dangling");
  mkfifo((s + "/many/pipe").c_str(), 0644);
}

// Standard output and error of one run, interleaved as a log holds them.
std::string captured_run(bool shortcuts, const std::vector<std::string>& args) {
  char log[] = "/tmp/mirt-shortcuts-log-XXXXXX";
  const int fd = mkstemp(log);
  std::fflush(stdout);
  std::fflush(stderr);
  const int out = dup(1), err = dup(2);
  dup2(fd, 1);
  dup2(fd, 2);
  std::vector<const char*> argv{"mirt"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  {
    Report report;
    run(static_cast<int>(argv.size()), argv.data(), RunSettings{}, report,
        [shortcuts](const RunRoots& roots) { return make_linux_file_system(roots, shortcuts); });
    std::fflush(stdout);
  }
  dup2(out, 1);
  dup2(err, 2);
  close(out);
  close(err);
  close(fd);
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  unlink(log);
  // The summary's time is the clock's, not the run's doing.
  static const std::regex seconds(", in [0-9.]+ s\n");
  return std::regex_replace(text.str(), seconds, ", in T s\n");
}

// What a tree holds: names, kinds and sizes in sorted order.
std::string tree_of(const std::string& root) {
  std::vector<std::string> lines;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::file_status st = it->symlink_status();
    std::ostringstream line;
    line << fs::relative(it->path(), root).string() << ' ' << static_cast<int>(st.type());
    if (st.type() == fs::file_type::regular) line << ' ' << it->file_size();
    lines.push_back(line.str());
  }
  std::sort(lines.begin(), lines.end());
  std::string all;
  for (const std::string& l : lines) {
    all += l;
    all += '\n';
  }
  return all;
}

TEST(Shortcuts, RunsPrintTheSameLinesInTheSameOrder) {
  struct Mode {
    std::string output;
    std::string tree;
  } modes[2];
  const std::string expected_lines[] = {"rm file: ", "rm dir: ", " -> ", "File(s) copied"};
  TempDir place;
  const std::string root = place.path() + "/t";
  for (int with = 0; with < 2; ++with) {
    fs::remove_all(root);
    build_pair(root);
    const std::string src = root + "/src", dst = root + "/dst";
    modes[with].output = captured_run(with == 1, {src, dst, "restore"});
    modes[with].output += "== again\n" + captured_run(with == 1, {src, dst, "restore"});
    modes[with].tree = tree_of(dst);
  }
  for (const std::string& kind : expected_lines)
    EXPECT_NE(modes[0].output.find(kind), std::string::npos) << "the fixture no longer exercises " << kind;
  EXPECT_EQ(modes[0].output, modes[1].output);
  EXPECT_EQ(modes[0].tree, modes[1].tree);
}

TEST(Shortcuts, LookupsAnswerAsTheKernelDoes) {
  TempDir place;
  const std::string root = place.path() + "/t";
  build_pair(root);
  const RunRoots roots{root + "/src", root + "/dst"};
  const auto kernel = make_linux_file_system(roots, false);
  const auto quick = make_linux_file_system(roots, true);
  struct Held {
    std::unique_ptr<HeldDirectory> kernel, quick;
  };
  std::map<std::string, Held> held;
  for (const char* dir : {"/src/many", "/dst", "/src/many/sub/deeper", "/src"}) {
    std::string err;
    held[dir] = {kernel->hold((root + dir).c_str(), &err), quick->hold((root + dir).c_str(), &err)};
    ASSERT_TRUE(held[dir].kernel && held[dir].quick) << dir << ": " << err;
  }
  // Several names of one directory in a row, as the prune walk asks them,
  // then names of other directories, then back.
  const std::vector<std::pair<std::string, std::string>> asks = {
      {"/src/many", "f1"},     {"/src/many", "f2"},         {"/src/many", "sub"},     {"/src/many", "pipe"},
      {"/src/many", "nothing"}, {"/src/many", "Upper"},     {"/dst", "linked"},       {"/dst", "dangling"},
      {"/dst", "elsewhere"},   {"/dst", "absent"},          {"/src/many/sub/deeper", "leaf"},
      {"/src/many/sub/deeper", "none"}, {"/src/many", "f3"}, {"/src", "link_to_file"}, {"/src", "missing_dir"},
      {"/src/many", "f4"},
  };
  for (const auto& [dir, name] : asks) {
    std::string kernel_err, quick_err;
    EXPECT_EQ(held[dir].kernel->lookup(name.c_str(), &kernel_err), held[dir].quick->lookup(name.c_str(), &quick_err))
        << dir << "/" << name;
    EXPECT_EQ(kernel_err, quick_err) << dir << "/" << name;
  }
  // A name made after its directory was listed is found all the same.
  put(root + "/src/many/late", "late");
  std::string err;
  EXPECT_EQ(held["/src/many"].quick->lookup("late", &err), EntryKind::file);
}

}  // namespace
}  // namespace mirt
