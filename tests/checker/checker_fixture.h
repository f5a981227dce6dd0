// Helpers for the checker's tests: data files in a temporary directory, key scripts and screen
// expectations against the virtual console, and running a real program binary.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "checker/checker.h"
#include "console/virtual_console.h"

namespace sc::test {

// UTF-8 text to CP866 bytes, keeping every ASCII control byte (zero bytes included) as it is.
std::string cp866(std::string_view utf8);

// A fresh temporary directory, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const;
  // Writes bytes as they stand.
  void write(std::string_view name, std::string_view bytes) const;

 private:
  std::string path_;
};

// The affix lists used throughout: prefixes {pre, re, un, a}, suffixes {ness, ful, ly, er},
// endings {s, es, ed, ing, a, e, y, ya}.
inline constexpr std::string_view kSampleSpec =
    "pre re un a\n1\nness ful ly er\n2\ns es ed ing a e y ya\n*\n";

// A directory holding dict.dat and spec.dat, written in CP866 from UTF-8 sources.
class DataDir {
 public:
  explicit DataDir(std::string_view dict_utf8, std::string_view spec_utf8 = kSampleSpec);
  const std::string& path() const { return dir_.path(); }
  const TempDir& dir() const { return dir_; }
  // The two files opened as the programs open them.
  CheckerState open() const;

 private:
  TempDir dir_;
};

// One row of an expected screen: its characters (UTF-8; trailing blanks do not count) and, per
// column from 1, its foreground: 'd' default, 'g' light grey, 'r' red, '.' any.
struct Row {
  int y;
  std::string text;
  std::string colours;
};

// Every listed row as given; every other row blank.
void expect_screen(VirtualConsole& con, const std::vector<Row>& rows);

// The whole screen as UTF-8 text, for failure messages.
std::string dump_screen(VirtualConsole& con);

// The whole of a file's bytes; empty when it cannot be read.
std::string read_file(const std::string& path);

// A real program run in dir with the given standard input file.
struct ProgramRun {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};
// With as_unprivileged the program runs as user and group 65534 when the tests run as root, so
// that file modes are honoured. args follow the program's name.
ProgramRun run_program(const std::string& binary, const std::string& dir,
                       const std::string& stdin_path, bool as_unprivileged = false,
                       const std::vector<std::string>& args = {});
// A shell command (sh -c) run in dir, its standard input /dev/null and its standard output and
// error captured, unless the command redirects or closes them itself (exec prog <&- >&-).
ProgramRun run_shell(const std::string& dir, const std::string& command);
// text with every key replaced by its value.
std::string filled(std::string text,
                   const std::vector<std::pair<std::string, std::string>>& values);

// s quoted for sh.
std::string shell_quoted(std::string_view s);

// ru_RU.UTF-8 and ru_RU.KOI8-R made by localedef in a temporary directory, so that no locale of
// the system's is needed; a command finds them through LOCPATH.
class RussianLocales {
 public:
  RussianLocales();
  // False when localedef cannot make them (no Debian package locales).
  bool made() const { return made_; }
  // The prefix that runs a command with the caller's locale settings cleared and then settings
  // given, e.g. "LANG=C LC_MESSAGES=ru_RU.UTF-8".
  std::string env(std::string_view settings) const;
  // Their folder, for LOCPATH.
  const std::string& path() const { return dir_.path(); }
  // libc's text for err under one of them (or "C"), in its character set.
  std::string system_error(int err, const char* locale) const;

 private:
  TempDir dir_;
  bool made_ = false;
};

}  // namespace sc::test
