// The real programs' own messages in the caller's language: Russian under a Russian
// LC_MESSAGES, in the terminal's character set, English otherwise; the system's error texts as
// libc gives them in that language.
#include "checker/messages.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <stdlib.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <string>
#include <utility>

#include "tests/checker/checker_fixture.h"
#include "tests/checker/programs.h"

namespace sc::test {
namespace {

// KOI8-R bytes as UTF-8; "not KOI8-R" when they do not convert.
std::string utf8_from_koi8r(std::string text) {
  const iconv_t cd = iconv_open("UTF-8", "KOI8-R");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "no iconv";
  std::string out(text.size() * 2, '\0');
  char* in = text.data();
  std::size_t in_left = text.size();
  char* o = out.data();
  std::size_t out_left = out.size();
  const std::size_t r = iconv(cd, &in, &in_left, &o, &out_left);
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1)) return "not KOI8-R";
  out.resize(out.size() - out_left);
  return out;
}

// What a program says, {program} standing for its name and {error} for libc's text.
struct Said {
  const char* help;     // how --help begins
  const char* section;  // a heading further down in --help
  const char* missing;  // spec.dat missing
  const char* unread;   // --list on a file that is not there
  const char* wrong;    // an unknown option
};

const Said kRussian = {
    "Использование: {program} [--suggest] [--no-pause] [--save ФАЙЛ]\n",
    "\nЛичный словарь: $XDG_DATA_HOME/spellcheck/words",
    "{program}: не удаётся открыть spec.dat: {error}\n",
    "{program}: не удаётся прочитать nothing.txt: {error}\n",
    "{program}: неизвестный параметр «-x»; справка: «{program} --help»\n",
};
const Said kEnglish = {
    "Usage: {program} [--suggest] [--no-pause] [--save FILE]\n",
    "\nYour own words: $XDG_DATA_HOME/spellcheck/words",
    "{program}: cannot open spec.dat: {error}\n",
    "{program}: cannot read nothing.txt: {error}\n",
    "{program}: unknown option '-x'; try '{program} --help'\n",
};

class Messages : public testing::TestWithParam<Program> {};

// LC_ALL over LC_MESSAGES over LANG, as gettext reads them; LANGUAGE only where they are not C.
TEST_P(Messages, SpeakTheCallersLanguage) {
  const RussianLocales locales;
  if (!locales.made()) GTEST_SKIP() << "localedef cannot make ru_RU (package locales)";
  struct Case {
    const char* settings;
    const Said& said;
    const char* libc_locale;  // where libc's texts come from
    bool koi8r;               // written in KOI8-R, else UTF-8
  };
  const Case cases[] = {
      {"LANG=ru_RU.UTF-8", kRussian, "ru_RU.UTF-8", false},
      {"LANG=C LC_MESSAGES=ru_RU.UTF-8", kRussian, "ru_RU.UTF-8", false},
      {"LANG=C LC_ALL=ru_RU.UTF-8", kRussian, "ru_RU.UTF-8", false},
      {"LANG=ru_RU.KOI8-R", kRussian, "ru_RU.UTF-8", true},
      {"LANG=ru_RU.KOI8-R LC_MESSAGES=ru_RU.UTF-8", kRussian, "ru_RU.UTF-8", true},
      {"LANG=ru_RU.UTF-8 LC_ALL=C", kEnglish, "C", false},
      {"LANG=ru_RU.UTF-8 LC_MESSAGES=C", kEnglish, "C", false},
      {"LANG=C LANGUAGE=ru", kEnglish, "C", false},
      {"LANG=C", kEnglish, "C", false},
  };
  const DataDir only_dict("cat\n");
  std::remove(only_dict.dir().file("spec.dat").c_str());
  const DataDir data("cat\n");
  const std::string& program = GetParam().name;
  const std::string binary = shell_quote(GetParam().binary);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    const auto text = [&c](const std::string& bytes) {
      return c.koi8r ? utf8_from_koi8r(bytes) : bytes;
    };
    // KOI8-R has no guillemets: gettext spells them as iconv transliterates them.
    const auto said = [&c, &program](const char* message, const std::string& error) {
      const std::string out = filled(message, {{"{program}", program}, {"{error}", error}});
      return c.koi8r ? filled(out, {{"«", "<<"}, {"»", ">>"}}) : out;
    };
    const std::string no_file = locales.system_error(ENOENT, c.libc_locale);
    const std::string run = "exec " + locales.env(c.settings) + binary;

    const ProgramRun help = run_shell(run + " --help", {.dir = data.path()});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(text(help.out).rfind(said(c.said.help, ""), 0), 0u) << text(help.out);
    EXPECT_NE(text(help.out).find(c.said.section), std::string::npos) << text(help.out);

    const ProgramRun missing = run_shell(run + " </dev/null", {.dir = only_dict.path()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(text(missing.err), said(c.said.missing, no_file));

    const ProgramRun unread = run_shell(run + " --list nothing.txt", {.dir = data.path()});
    EXPECT_EQ(unread.status, 2);
    EXPECT_EQ(text(unread.err), said(c.said.unread, no_file));

    const ProgramRun wrong = run_shell(run + " -x", {.dir = data.path()});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(text(wrong.err), said(c.said.wrong, ""));
  }
}

// The suggestion row's text goes to the screen, which is CP866 whatever the terminal's set.
TEST(MessagesForTheScreen, AreCp866InTheUsersLanguage) {
  const RussianLocales locales;
  if (!locales.made()) GTEST_SKIP() << "localedef cannot make ru_RU (package locales)";
  struct Case {
    const char* lang;
    std::string cp866;
  };
  const Case cases[] = {
      {"ru_RU.UTF-8", cp866("нет вариантов")},
      {"ru_RU.KOI8-R", cp866("нет вариантов")},
      {"C", "no suggestions"},
  };
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  unsetenv("LC_CTYPE");
  unsetenv("LANGUAGE");
  setenv("LOCPATH", locales.path().c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    setenv("LANG", c.lang, 1);
    init_messages();
    EXPECT_EQ(tr_cp866("no suggestions"), c.cp866);
  }
  std::setlocale(LC_MESSAGES, "C");
}

INSTANTIATE_TEST_SUITE_P(Programs, Messages, testing::ValuesIn(programs()), program_name);

}  // namespace
}  // namespace sc::test
