// Text and words of one's own, for real in a terminal: the typed text kept by --save on every way
// out, --no-pause keeping up with a fast typist, and a word added in another terminal counting
// at the next word.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "tests/e2e/tmux.h"

namespace sc::e2e {
namespace {

// Starts name in t's directory on the sample data, with its own words in t.dir()/xdg and args,
// and waits until it has prepared the screen.
void start(Tmux& t, const std::string& name, const std::string& args) {
  copy_sample(t.dir());
  // Through a shell that reports a death by a signal as its own exit status, which tmux shows.
  t.start(80, 25,
          "ulimit -c 0; XDG_DATA_HOME=" + shell_quote((t.dir() / "xdg").string()) + " " +
              shell_quote(program(name).string()) + " " + args + "; exit $?");
  ASSERT_TRUE(t.wait_for_cursor(1, 3)) << t.screen_dump();
}

struct WayOut {
  const char* name;
  int signal;            // 0: Ctrl-C
  bool after_last_word;  // only the text up to the last word's end is kept
  int status;
};

class SaveWaysOut : public ::testing::TestWithParam<WayOut> {};

// « » and — kept as typed, Backspace taking back, what the file held kept before it.
TEST_P(SaveWaysOut, KeepsEverythingTypedOrUpToTheLastWordEnd) {
  const WayOut& w = GetParam();
  Tmux t;
  write_file(t.dir() / "text.txt", "было\n");
  ASSERT_NO_FATAL_FAILURE(start(t, "spellcheck", "--no-pause --save text.txt"));
  t.send_text("«кот» — дом");
  t.send_keys({"BSpace"});
  t.send_text("м");
  ASSERT_TRUE(t.wait_for_text("- дом")) << t.screen_dump();  // « » and — drawn as their keys
  if (w.signal == 0) {
    t.send_keys({"C-c"});
  } else {
    const int pid = program_pid(t, program("spellcheck").string());
    ASSERT_NE(pid, 0);
    ASSERT_EQ(kill(pid, w.signal), 0);
  }
  EXPECT_EQ(t.wait_exit(), w.status);
  EXPECT_EQ(read_file(t.dir() / "text.txt"),
            w.after_last_word ? "было\n«кот» — " : "было\n«кот» — дом");
}

INSTANTIATE_TEST_SUITE_P(Each, SaveWaysOut,
                         ::testing::Values(WayOut{"CtrlC", 0, false, 3},
                                           WayOut{"Sigterm", SIGTERM, false, 143},
                                           WayOut{"Sighup", SIGHUP, false, 129},
                                           WayOut{"Sigusr1", SIGUSR1, false, 128 + SIGUSR1},
                                           WayOut{"Sigsegv", SIGSEGV, true, 128 + SIGSEGV}),
                         [](const ::testing::TestParamInfo<WayOut>& info) {
                           return info.param.name;
                         });

TEST(Save, EndOfInputKeepsEverythingTyped) {
  Tmux t;
  copy_sample(t.dir());
  const auto run = test::run_shell("printf 'кот\\rдом' | XDG_DATA_HOME=xdg " +
                                       shell_quote(program("spellcheck-basic").string()) +
                                       " --save text.txt >/dev/null",
                                   {.dir = t.dir()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(read_file(t.dir() / "text.txt"), "кот\nдом");
}

TEST(Save, AFileThatCannotBeWrittenIsRefusedBeforeAnythingIsDrawn) {
  Tmux t;
  std::filesystem::create_directory(t.dir() / "folder");
  const auto run = test::run_program(program("spellcheck"), {"--save", "folder"}, {.dir = t.dir()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("cannot write folder"), std::string::npos) << run.err;
}

// Ten words typed at once: every one echoed and checked, the slip red, with no pause between.
TEST(NoPause, TenWordsTypedAtOnceAreAllEchoedAndColoured) {
  for (const std::string name : {"spellcheck", "spellcheck-basic"}) {
    SCOPED_TRACE(name);
    Tmux t;
    ASSERT_NO_FATAL_FAILURE(start(t, name, "--no-pause"));
    const std::string typed = "кот дом кот дом кот дом кот дом кот ъъъ ";
    t.send_text(typed);
    ASSERT_TRUE(t.wait_for_cursor(static_cast<int>(utf32(typed).size()) + 1, 3, 5s))
        << t.screen_dump();
    ASSERT_TRUE(Tmux::wait_for([&] { return fg(t.cells(), 37, 3) == 1; }, 5s)) << t.screen_dump();
    EXPECT_EQ(fg(t.cells(), 1, 3), -1);
    t.send_keys({"C-c"});
    EXPECT_EQ(t.wait_exit(), 3);
  }
}

// spellcheck --add in another terminal: the running checker finds the word at the next word.
TEST(OwnWords, AWordAddedMeanwhileIsFoundAtTheNextWord) {
  for (const std::string name : {"spellcheck", "spellcheck-basic"}) {
    SCOPED_TRACE(name);
    Tmux t;
    ASSERT_NO_FATAL_FAILURE(start(t, name, "--no-pause"));
    t.send_text("шмурдяк ");
    ASSERT_TRUE(Tmux::wait_for([&] { return fg(t.cells(), 1, 3) == 1; })) << t.screen_dump();
    const auto add = test::run_shell(
        "XDG_DATA_HOME=xdg " + shell_quote(program(name).string()) + " --add шмурдяк",
        {.dir = t.dir()});
    ASSERT_EQ(add.status, 0) << add.out << add.err;
    t.send_text("шмурдяк ");
    ASSERT_TRUE(t.wait_for_cursor(17, 3)) << t.screen_dump();
    EXPECT_EQ(fg(t.cells(), 9, 3), -1) << t.screen_dump();
    t.send_keys({"C-c"});
    EXPECT_EQ(t.wait_exit(), 3);
  }
}

}  // namespace
}  // namespace sc::e2e
