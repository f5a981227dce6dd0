// The real programs with --list: the lines for the words not found, their places, the statuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/checker/checker_fixture.h"
#include "tests/checker/programs.h"

namespace sc::test {
namespace {

class List : public ::testing::TestWithParam<Program> {
 protected:
  bool full() const { return GetParam().name == "spellcheck"; }
  ProgramRun list(const DataDir& data, const std::vector<std::string>& args,
                  const std::string& stdin_path = "/dev/null") const {
    std::vector<std::string> all{"--list"};
    all.insert(all.end(), args.begin(), args.end());
    return run_program(GetParam().binary, all, {.dir = data.path(), .stdin_path = stdin_path});
  }
};

const char* const kDict = "кот спал на окне мама мыла раму cat 2024 10";

struct Case {
  const char* what;
  std::string text;  // UTF-8
  std::string full;  // the lines, "F" for the file's name
  std::string basic;
};

std::string named(std::string lines, const std::string& name) {
  for (std::size_t at = 0; (at = lines.find("F:", at)) != std::string::npos; at += name.size())
    lines.replace(at, 1, name);
  return lines;
}

TEST_P(List, WordsNotFoundWithTheirPlaces) {
  const DataDir data(kDict);
  const std::vector<Case> cases = {
      {"known words", "кот спал на окне\n", "", ""},
      {"slips", "кот спол на окни \n", "F:1:5: спол\nF:1:13: окни\n",
       "F:1:5: спол\nF:1:13: окни\n"},
      // Capitals fold under the full rules only; punctuation ends a word only there.
      {"capitals and punctuation", "Кот, мама.\n", "", "F:1:1: Кот,\n"},
      // Under the basic rules Enter is a letter: the words either side of a line break join.
      {"line breaks", "мама мыла\nраму кот \n", "", "F:1:6: мыла раму\n"},
      {"empty words are not listed", "кот , . ;  - \n", "",
       "F:1:5: ,\nF:1:7: .\nF:1:9: ;\nF:1:12: -\n"},
      // Columns count characters, not bytes; a tab is a space.
      {"columns", "кот\tкит мама\n\r\n  кут \n", "F:1:5: кит\nF:3:3: кут\n",
       "F:1:5: кит\nF:1:9: мама  \nF:3:3: кут\n"},
      // After 30 letters the word starts over: the last five of 35 are the word.
      {"a 35-letter word", "кот " + std::string(35, 'q') + " кот\n", "F:1:35: qqqqq\n",
       "F:1:35: qqqqq\n"},
      // The basic rules never look up the last word of a line: Enter does not end it.
      // A number is never a slip, whether the dictionary holds it or not.
      {"Latin and numbers", "cat Cat 2024 10 3\n", "F:1:5: Cat\n", "F:1:5: Cat\n"},
      {"the last line without a line break", "кот кит", "F:1:5: кит\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TempDir texts;
    texts.write("t.txt", c.text);
    const ProgramRun run = list(data, {texts.file("t.txt")});
    const std::string& want = full() ? c.full : c.basic;
    EXPECT_EQ(run.out, named(want, texts.file("t.txt")));
    EXPECT_EQ(run.status, want.empty() ? 0 : 1);
    EXPECT_EQ(run.err, "");
  }
}

TEST_P(List, StatusesAndErrors) {
  const DataDir data(kDict);
  const TempDir texts;
  texts.write("good", "кот\n");
  texts.write("bad", "кит \n");
  const std::string program = GetParam().name;
  {
    SCOPED_TRACE("a missing file beside others, which are still checked");
    const ProgramRun run =
        list(data, {texts.file("good"), texts.file("missing"), texts.file("bad")});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, texts.file("bad") + ":1:1: кит\n");
    EXPECT_EQ(run.err,
              program + ": cannot read " + texts.file("missing") + ": No such file or directory\n");
  }
  {
    SCOPED_TRACE("a directory");
    const ProgramRun run = list(data, {texts.path()});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, program + ": cannot read " + texts.path().string() + ": Is a directory\n");
  }
  {
    SCOPED_TRACE("standard input, named -, alone or among files");
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-"}, {"--", "-"}}) {
      const ProgramRun run = list(data, args, texts.file("bad"));
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, "-:1:1: кит\n");
    }
  }
  {
    SCOPED_TRACE("options");
    const ProgramRun run = list(data, {"-x", texts.file("bad")});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, program + ": unknown option '-x'; try '" + program + " --help'\n");
    const ProgramRun after = list(data, {"--", "-x"});
    EXPECT_EQ(after.status, 2);
    EXPECT_EQ(after.err, program + ": cannot read -x: No such file or directory\n");
  }
  {
    SCOPED_TRACE("a data file that cannot be opened");
    const TempDir half;
    half.write("dict.dat", "cat\n");
    const ProgramRun run =
        run_program(GetParam().binary, {"-l", texts.file("bad")}, {.dir = half.path()});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, program + ": cannot open spec.dat: No such file or directory\n");
  }
  {
    SCOPED_TRACE("standard output closed or failing");
    const std::string cmd =
        "exec " + shell_quote(GetParam().binary) + " --list " + shell_quote(texts.file("bad"));
    EXPECT_EQ(run_shell(cmd + " >&-", {.dir = data.path()}).status, 2);
    EXPECT_EQ(run_shell(cmd + " >/dev/full", {.dir = data.path()}).status, 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, List, ::testing::ValuesIn(programs()), program_name);

}  // namespace
}  // namespace sc::test
