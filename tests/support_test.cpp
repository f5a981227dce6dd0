// The tests' own support: the empty home every test program runs with, the temporary folder and
// the one way programs are run, on which every program test's verdict rests.
#include "tests/support.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace sc::test {
namespace {

namespace fs = std::filesystem;

// HOME and XDG_DATA_HOME name one empty folder of this run's own, open to the unprivileged user,
// and a program started sees them as they are.
TEST(TestMain, HomeIsAnEmptyFolderOfTheRunsOwn) {
  const char* home = std::getenv("HOME");
  const char* data = std::getenv("XDG_DATA_HOME");
  ASSERT_NE(home, nullptr);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(home), data);
  EXPECT_TRUE(fs::is_directory(home));
  EXPECT_TRUE(fs::is_empty(home));
  EXPECT_EQ(fs::path(home).parent_path(), fs::temp_directory_path());
  struct stat st {};
  ASSERT_EQ(stat(home, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  const ProgramRun run = run_shell("printf '%s %s' \"$HOME\" \"$XDG_DATA_HOME\"");
  EXPECT_EQ(run.out, std::string(home) + " " + home);
}

TEST(TempDir, IsFreshAndGoesWithAllItHoldsWhateverItsModes) {
  fs::path kept;
  {
    const TempDir a;
    const TempDir b;
    ASSERT_FALSE(a.path().empty());
    EXPECT_NE(a.path(), b.path());
    EXPECT_TRUE(fs::is_empty(a.path()));
    EXPECT_EQ(a.write("zero", std::string_view("a\0b", 3)), a.file("zero"));
    EXPECT_EQ(read_file(a.file("zero")), std::string("a\0b", 3));
    fs::create_directories(a.path() / "locked" / "inner");
    write_file(a.path() / "locked" / "inner" / "f", "x");
    fs::create_symlink("/nonexistent", a.path() / "dangling");
    chmod((a.path() / "locked" / "inner" / "f").c_str(), 0);
    chmod((a.path() / "locked" / "inner").c_str(), 0);
    chmod((a.path() / "locked").c_str(), 0);
    kept = a.path();
  }
  EXPECT_FALSE(fs::exists(kept));
}

// Exit status, signal, the two streams apart, the working folder, standard input, PATH.
TEST(RunProgram, TellsHowItEndedAndWhatItWrote) {
  const TempDir dir;
  dir.write("in", "typed");
  struct Case {
    const char* command;
    int status;
    const char* out;
    const char* err;
  };
  const Case cases[] = {
      {"echo out; echo err >&2; exit 7", 7, "out\n", "err\n"},
      {"kill -TERM $$", 128 + SIGTERM, "", ""},
      {"cat", 0, "", ""},  // standard input /dev/null unless told
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const ProgramRun run = run_shell(c.command);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
  const ProgramRun here = run_program("cat", {"in"}, {.dir = dir.path()});
  EXPECT_EQ(here.status, 0);
  EXPECT_EQ(here.out, "typed");
  const ProgramRun piped = run_program("wc", {"-c"}, {.stdin_path = dir.file("in")});
  EXPECT_EQ(piped.out, "5\n");
  EXPECT_EQ(run_program("no-such-program-anywhere").status, 127);
  EXPECT_EQ(run_program("/bin/sh", {"-c", "pwd"}, {.dir = dir.path()}).out,
            dir.path().string() + "\n");
}

TEST(RunProgram, UnprivilegedRunsAsNobodyWhenRoot) {
  const ProgramRun run = run_program("id", {"-u"}, {.unprivileged = true});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, geteuid() == 0 ? "65534\n" : std::to_string(geteuid()) + "\n");
  EXPECT_EQ(run_program("id", {"-u"}).out, std::to_string(geteuid()) + "\n");
}

TEST(ShellQuote, KeepsEveryByteForSh) {
  for (const std::string s : {"", "plain", "it's", "a b", "$HOME `x` \"q\" \\", "''"}) {
    SCOPED_TRACE(s);
    EXPECT_EQ(run_shell("printf %s " + shell_quote(s)).out, s);
  }
}

}  // namespace
}  // namespace sc::test
