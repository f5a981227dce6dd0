// The typed text kept in a file: what it held stays in front, Backspace takes back only this
// run's characters, a file that cannot be written is refused at once.
#include "checker/saved_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/checker/checker_fixture.h"

namespace sc::test {
namespace {

TEST(SavedText, KeepsWhatTheFileHeldAndTakesBackOnlyThisRun) {
  const TempDir dir;
  const std::string path = dir.file("text.txt");
  dir.write("text.txt", "было\n");
  auto saved = SavedText::open(path);
  ASSERT_TRUE(saved);
  for (const char* c : {"«", "к", "о", "т", "»", " ", "—"})
    saved->add(c);
  saved->backspace();  // the dash, three bytes
  saved->line_break();
  ASSERT_TRUE(saved->save());
  EXPECT_EQ(read_file(path), "было\n«кот» \n");
  for (int i = 0; i < 20; ++i)
    saved->backspace();
  ASSERT_TRUE(saved->save());
  EXPECT_EQ(read_file(path), "было\n");
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(SavedText, AFileThatCannotBeWrittenIsRefused) {
  const TempDir dir;
  EXPECT_FALSE(SavedText::open(dir.file("no/such/folder/text.txt")));
  EXPECT_FALSE(SavedText::open(dir.path()));  // a folder
  EXPECT_EQ(errno, EISDIR);
  if (geteuid() != 0) {
    mkdir(dir.file("locked").c_str(), 0555);
    EXPECT_FALSE(SavedText::open(dir.file("locked/text.txt")));
  }
}

TEST(SavedText, ANewFileIsMadeAtOnce) {
  const TempDir dir;
  const std::string path = dir.file("new.txt");
  auto saved = SavedText::open(path);
  ASSERT_TRUE(saved);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(read_file(path), "");
}

}  // namespace
}  // namespace sc::test
