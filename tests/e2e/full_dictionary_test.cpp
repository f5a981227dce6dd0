// spellcheck in a real terminal on the full dictionary, as `make run` starts it (in the build's
// share/spellcheck beside its bin/), and on a dictionary the builder adds a word to.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/e2e/sentence.h"
#include "tests/e2e/tmux.h"

namespace sc::e2e {
namespace {

TEST(FullDictionary, EverydaySentenceShowsOnlyTheMisspeltWordRed) {
  const auto data = program("spellcheck").parent_path().parent_path() / "share" / "spellcheck";
  Tmux t;
  t.start(80, 25, "cd " + shell_quote(data.string()) + " && exec ../../bin/spellcheck");
  ASSERT_TRUE(t.wait_for_cursor(1, 3)) << t.screen_dump();
  expect_only_red(t, kEverydaySentence, {U"сидила"}, 3);
  t.send_keys({"Enter"});
  ASSERT_TRUE(t.wait_for_cursor(1, 4)) << t.screen_dump();
  // What readers never doubt: numbers, initials, abbreviations, "№", a lone quote, Latin words.
  expect_only_red(t, "Л. Н. Толстой, т. е. 5-й раз, № 10 в 2024 году. \"Привет!\" Google, email.",
                  {}, 4);
  t.send_keys({"C-c"});
  EXPECT_EQ(t.wait_exit(), 3) << t.screen_dump();
}

// --suggest keeps the last row: after a red word it shows that word and what the checker offers,
// best first; Ctrl-C gives the row back blank and leaves the text above as it was.
TEST(FullDictionary, SuggestionsOnTheKeptRowAfterEachRedWord) {
  const auto data = program("spellcheck").parent_path().parent_path() / "share" / "spellcheck";
  Tmux t;
  t.start(
      80, 25,
      "cd " + shell_quote(data.string()) + " && exec ../../bin/spellcheck --suggest --no-pause");
  ASSERT_TRUE(t.wait_for_cursor(1, 3)) << t.screen_dump();
  const std::string typed = "спосибо за подарок, это обезательно ";
  t.send_text(typed);
  ASSERT_TRUE(t.wait_for_text("обезательно -> обязательно")) << t.screen_dump();
  const auto cells = t.cells();
  EXPECT_EQ(fg(cells, 1, 3), 1) << t.screen_dump();   // спосибо
  EXPECT_EQ(fg(cells, 25, 3), 1) << t.screen_dump();  // обезательно
  EXPECT_EQ(fg(cells, 9, 3), -1) << t.screen_dump();  // за
  EXPECT_TRUE(t.lines()[24].starts_with("обезательно -> обязательно")) << t.screen_dump();
  t.send_keys({"C-c"});
  EXPECT_EQ(t.wait_exit(), 3) << t.screen_dump();
  // tmux's own "Pane is dead" line may scroll the pane up one row.
  const std::string screen = t.screen_dump();
  EXPECT_NE(screen.find("спосибо за подарок, это обезательно"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("обязательно"), std::string::npos) << screen;
}

// A word added with the builder while a checker runs in that directory is found at the next word:
// the file is appended to in place, and the checker reads it afresh for every word.
TEST(FullDictionary, WordAddedWhileTheCheckerRunsIsFoundAtTheNextWord) {
  Tmux t;
  start_checker(t, "spellcheck");
  t.send_text("Кощей ");
  ASSERT_TRUE(Tmux::wait_for([&] { return fg(t.cells(), 6, 3) == 1; })) << t.screen_dump();
  const test::ProgramRun add = test::run_program(SC_BUILD_DICT, {"-q", "--add", "Кощей", t.dir()});
  ASSERT_EQ(add.status, 0) << add.err;
  t.send_text("Кощей ");
  ASSERT_TRUE(t.wait_for_cursor(13, 3)) << t.screen_dump();
  // The checker pauses after the word: its verdict is in once the next key is echoed.
  t.send_text("x");
  ASSERT_TRUE(t.wait_for_cursor(14, 3)) << t.screen_dump();
  const auto cells = t.cells();
  for (int x = 7; x <= 12; ++x)
    EXPECT_EQ(fg(cells, x, 3), -1) << "column " << x << "\n" << t.screen_dump();  // light grey
}

// --list from a directory that holds no data files, so that the installed pair beside the program
// is read, as after `make run`: known words, slips, empty words, a 35-letter word (its last
// letters after the 30-key wrap are the word), Latin, numbers, and a missing file beside it.
TEST(FullDictionary, ListChecksAFileFromAnEmptyDirectory) {
  const std::string text =
      "Мама мыла раму, а кот спал.\n"
      "Превет, друзья! Сигодня хорошая погода.\n"
      "Пусто:  .. , ; - \n"
      "Частнопредпринимательствовательский рассказ.\n"
      "Linux и GNU/Linux, версия 3.14 от 2024 года.\n";
  struct Want {
    const char* program;
    std::string lines;
  };
  const Want wants[] = {
      {"spellcheck",
       "text.txt:2:1: Превет\ntext.txt:2:17: Сигодня\ntext.txt:4:31: ьский\n"
       "text.txt:5:9: GNU/Linux\n"},
      // Capitals as typed, punctuation a letter, Enter a letter that joins lines.
      {"spellcheck-basic",
       "text.txt:1:1: Мама\ntext.txt:1:11: раму,\ntext.txt:1:23: спал. Превет,\n"
       "text.txt:2:9: друзья!\ntext.txt:2:17: Сигодня\ntext.txt:2:33: погода. Пусто:\n"
       "text.txt:3:9: ..\ntext.txt:3:12: ,\ntext.txt:3:14: ;\ntext.txt:3:16: -\n"
       "text.txt:4:30: льский\ntext.txt:4:37: рассказ. Linux\ntext.txt:5:9: GNU/Linux,\n"
       "text.txt:5:27: 3.14\n"},
  };
  const test::TempDir dir;
  dir.write("text.txt", text);
  for (const Want& w : wants) {
    SCOPED_TRACE(w.program);
    const std::string checker = program(w.program).string();
    const test::ProgramRun run =
        test::run_program(checker, {"--list", "text.txt", "missing.txt"}, {.dir = dir.path()});
    EXPECT_EQ(run.out, w.lines);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              std::string(w.program) + ": cannot read missing.txt: No such file or directory\n");
    const test::ProgramRun known = test::run_shell(
        "printf 'кот спал\\n' | " + shell_quote(checker) + " -l", {.dir = dir.path()});
    EXPECT_EQ(known.out, "");
    EXPECT_EQ(known.status, 0);
  }
}

}  // namespace
}  // namespace sc::e2e
