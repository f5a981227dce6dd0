// Helpers for the checker's tests: data files in a temporary directory, key scripts and screen
// expectations against the virtual console, and locales for the real programs.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "checker/checker.h"
#include "console/virtual_console.h"
#include "tests/support.h"

namespace sc::test {

// UTF-8 text to CP866 bytes, keeping every ASCII control byte (zero bytes included) as it is.
std::string cp866(std::string_view utf8);

// The affix lists used throughout: prefixes {pre, re, un, a}, suffixes {ness, ful, ly, er},
// endings {s, es, ed, ing, a, e, y, ya}.
inline constexpr std::string_view kSampleSpec =
    "pre re un a\n1\nness ful ly er\n2\ns es ed ing a e y ya\n*\n";

// A directory holding dict.dat and spec.dat, written in CP866 from UTF-8 sources.
class DataDir {
 public:
  explicit DataDir(std::string_view dict_utf8, std::string_view spec_utf8 = kSampleSpec);
  const std::filesystem::path& path() const { return dir_.path(); }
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

// text with every key replaced by its value.
std::string filled(std::string text,
                   const std::vector<std::pair<std::string, std::string>>& values);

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
  const std::filesystem::path& path() const { return dir_.path(); }
  // libc's text for err under one of them (or "C"), in its character set.
  std::string system_error(int err, const char* locale) const;

 private:
  TempDir dir_;
  bool made_ = false;
};

}  // namespace sc::test
