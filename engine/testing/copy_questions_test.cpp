// The copy questions of the in-memory fake against the platform's own on a
// real temporary directory: for each tiny tree both must give the same
// answers and fail with the same "call(path): reason", so that the preview's
// tests over the fake hold on the disk too.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/copy_facts.h"
#include "support/temp_tree.h"
#include "testing/fake_file_system.h"

namespace mirt {
namespace {

constexpr std::int64_t kThen = 1590000000;

// What stands at "x": nothing, a file "abc" made at kThen, a directory, a
// link to such a file or to a directory, or a file "x" that "x/y" is asked
// below.
enum class Stands { nothing, file, directory, link, directory_link, file_on_the_way };

struct QuestionCase {
  const char* name;
  Stands stands;
  CopyFacts facts;
  std::string readable;  // "" when readable, else the failure with the root taken out
  std::string writable;  // likewise
};

const std::vector<QuestionCase> kCases = {
    {"Nothing", Stands::nothing, {false, false, 0, 0}, "lstat(/x): No such file or directory",
     "open(/x): No such file or directory"},
    {"File", Stands::file, {true, false, 3, kThen * 1000000000}, "", "open(/x): Not a directory"},
    {"Directory", Stands::directory, {true, true, 0, 0}, "", ""},
    // A link is copied as a link: its target is never read, nor counted as its size.
    {"LinkToAFile", Stands::link, {true, false, 0, 0, true}, "", "open(/x): Not a directory"},
    // The copier writes into a linked directory where it is named, as the backup's root may be.
    {"LinkToADirectory", Stands::directory_link, {true, false, 0, 0, true}, "", ""},
    {"FileOnTheWay", Stands::file_on_the_way, {false, false, 0, 0}, "lstat(/x/y): Not a directory",
     "open(/x/y): Not a directory"},
};

void PrintTo(const QuestionCase& question_case, std::ostream* out) { *out << question_case.name; }

struct Answers {
  CopyFacts facts;
  std::string facts_err, readable, writable;
};

Answers asked(CopyQuestions& questions, const std::string& root, Stands stands) {
  const std::string path = root + (stands == Stands::file_on_the_way ? "/x/y" : "/x");
  const auto without_root = [&](std::string text) {
    const std::size_t at = text.find(root);
    return at == std::string::npos ? text : text.erase(at, root.size());
  };
  Answers answers;
  std::string err;
  if (!questions.copy_facts(path.c_str(), &answers.facts, &err)) answers.facts_err = without_root(err);
  err.clear();
  if (!questions.readable_for_copy(path.c_str(), &err)) answers.readable = without_root(err);
  err.clear();
  if (!questions.writable_directory(path.c_str(), &err)) answers.writable = without_root(err);
  return answers;
}

class CopyQuestionsTest : public ::testing::TestWithParam<QuestionCase> {
 protected:
  void expect(const Answers& answers) const {
    const QuestionCase& question_case = GetParam();
    EXPECT_EQ(answers.facts_err, "");
    EXPECT_EQ(answers.facts.exists, question_case.facts.exists);
    EXPECT_EQ(answers.facts.directory, question_case.facts.directory);
    EXPECT_EQ(answers.facts.size, question_case.facts.size);
    EXPECT_EQ(answers.facts.link, question_case.facts.link);
    // A directory's or a link's time is whenever the fixture made it.
    if (question_case.stands == Stands::file) {
      EXPECT_EQ(answers.facts.modified, question_case.facts.modified);
    }
    EXPECT_EQ(answers.readable, question_case.readable);
    EXPECT_EQ(answers.writable, question_case.writable);
  }
};

TEST_P(CopyQuestionsTest, OnTheFake) {
  testing::FakeFileSystem fake({"/w/src", "/w/dst"});
  fake.add_directory("/w");
  const Stands stands = GetParam().stands;
  if (stands == Stands::file || stands == Stands::link || stands == Stands::file_on_the_way)
    fake.add_file(stands == Stands::link ? "/w/f" : "/w/x", "abc", kThen * 1000000000);
  if (stands == Stands::link) fake.add_link("/w/x", "f");
  if (stands == Stands::directory_link) fake.add_directory("/w/d/e");
  if (stands == Stands::directory_link) fake.add_link("/w/x", "d/e");
  if (stands == Stands::directory) fake.add_directory("/w/x");
  testing::FakeCopyQuestions questions(fake);
  expect(asked(questions, "/w", stands));
}

TEST_P(CopyQuestionsTest, OnTheDisk) {
  test::TempTree temp;
  const std::filesystem::path& root = temp.root();
  const Stands stands = GetParam().stands;
  if (stands == Stands::file || stands == Stands::link || stands == Stands::file_on_the_way) {
    const std::string file = (root / (stands == Stands::link ? "f" : "x")).string();
    test::write_file(file, "abc");
    const struct timespec times[2] = {{kThen, 0}, {kThen, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  }
  if (stands == Stands::link) std::filesystem::create_symlink("f", root / "x");
  if (stands == Stands::directory_link) std::filesystem::create_directories(root / "d" / "e");
  if (stands == Stands::directory_link) std::filesystem::create_symlink("d/e", root / "x");
  if (stands == Stands::directory) std::filesystem::create_directory(root / "x");
  expect(asked(*make_copy_questions(), root.string(), stands));
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyQuestionsTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace mirt
