/*
 * Converts readable UTF-8 test data to the CP866 bytes the checker reads, and turns the virtual
 * console's cells back into text and colours a test can compare. DataDir writes its two files
 * once, and open() then builds a new CheckerState from them on each call. expect_screen passes its
 * expected text through cp866 and prints dump_screen on a mismatch. RussianLocales builds its
 * locales in a directory of its own, and env and system_error both point LOCPATH there.
 */
#include "tests/checker/checker_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "console/cp866.h"

namespace sc::test {

// Control bytes split the text into runs that are converted separately: "dog\0;" becomes "dog", a
// copied zero byte and ";". No character is cut, since every byte of a multi-byte UTF-8 sequence
// is 0x80 or more.
std::string cp866(std::string_view utf8) {
  std::string out;
  std::size_t start = 0;
  // The extra pass at i == size() flushes the last run. The unsigned cast below keeps Cyrillic
  // bytes from counting as negative, and so as control bytes, where char is signed.
  for (std::size_t i = 0; i <= utf8.size(); ++i) {
    if (i == utf8.size() || static_cast<unsigned char>(utf8[i]) < 0x20) {
      out += cp866_from_utf8(utf8.substr(start, i - start));
      if (i < utf8.size()) out += utf8[i];
      start = i + 1;
    }
  }
  return out;
}

DataDir::DataDir(std::string_view dict_utf8, std::string_view spec_utf8) {
  dir_.write("dict.dat", cp866(dict_utf8));
  dir_.write("spec.dat", cp866(spec_utf8));
}

CheckerState DataDir::open() const {
  std::optional<TokenFile> fd = TokenFile::open(dir_.file("dict.dat").c_str());
  std::optional<TokenFile> fs = TokenFile::open(dir_.file("spec.dat").c_str());
  // ADD_FAILURE only records the failure; without both files there is no state to return, so the
  // process ends.
  if (!fd || !fs) {
    ADD_FAILURE() << "cannot open the data files in " << path();
    std::abort();
  }
  return CheckerState{.fd = std::move(*fd), .fs = std::move(*fs)};
}

std::string dump_screen(VirtualConsole& con) {
  std::ostringstream out;
  for (int y = 1; y <= con.height(); ++y) {
    const std::string row = con.row(y);
    if (row.empty()) continue;
    out << y << ": [" << utf8_from_cp866(row) << "] ";
    for (int x = 1; x <= static_cast<int>(row.size()); ++x) {
      const Attr a = con.cell(x, y).attr;
      out << (a.fg == 4 ? 'r' : a.fg == 7 ? 'g' : a.fg == Attr::kDefault ? 'd' : '?');
    }
    out << "\n";
  }
  out << "cursor (" << con.wherex() << ", " << con.wherey() << ")\n";
  return out.str();
}

// Colours may run past the text to check trailing blanks, or stop short to leave cells unchecked;
// '.' also skips background and blink. For an unlisted row only the text is compared.
void expect_screen(VirtualConsole& con, const std::vector<Row>& rows) {
  for (int y = 1; y <= con.height(); ++y) {
    const Row* want = nullptr;
    for (const Row& r : rows) {
      if (r.y == y) want = &r;
    }
    const std::string got = con.row(y);
    if (want == nullptr) {
      EXPECT_EQ(got, "") << "row " << y << "\n" << dump_screen(con);
      continue;
    }
    EXPECT_EQ(got, cp866(want->text)) << "row " << y << "\n" << dump_screen(con);
    for (std::size_t i = 0; i < want->colours.size(); ++i) {
      const int x = static_cast<int>(i) + 1;
      const Attr a = con.cell(x, y).attr;
      const char c = want->colours[i];
      if (c == '.') continue;
      const unsigned char fg = c == 'r' ? 4 : c == 'g' ? 7 : Attr::kDefault;
      EXPECT_EQ(a.fg, fg) << "colour of (" << x << ", " << y << ")\n" << dump_screen(con);
      EXPECT_EQ(a.bg, Attr::kDefault) << "background of (" << x << ", " << y << ")";
      EXPECT_FALSE(a.blink) << "blink at (" << x << ", " << y << ")";
    }
  }
}

// Each search restarts at the beginning, so inserted values are searched too: a key must not be
// empty or occur in its own value.
std::string filled(std::string text,
                   const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [key, value] : values) {
    for (std::size_t at; (at = text.find(key)) != std::string::npos;)
      text.replace(at, key.size(), value);
  }
  return text;
}

RussianLocales::RussianLocales() {
  const std::string d = shell_quote(dir_.path().string());
  made_ = run_shell("localedef -i ru_RU -f UTF-8 " + d +
                    "/ru_RU.UTF-8 && localedef -i ru_RU -f KOI8-R " + d + "/ru_RU.KOI8-R")
              .status == 0;
}

std::string RussianLocales::env(std::string_view settings) const {
  return "env -u LC_ALL -u LC_MESSAGES -u LC_CTYPE -u LANG -u LANGUAGE LOCPATH=" +
         shell_quote(dir_.path().string()) + " " + std::string(settings) + " ";
}

std::string RussianLocales::system_error(int err, const char* locale) const {
  // In a child that ends with _exit: the C library keeps memory of a locale it loads from
  // LOCPATH that the leak checker would report at the test's exit.
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    setenv("LOCPATH", dir_.path().c_str(), 1);
    const locale_t loc = newlocale(LC_ALL_MASK, locale, locale_t{});
    const std::string text =
        loc != locale_t{} ? strerror_l(err, loc) : "no locale " + std::string(locale);
    [[maybe_unused]] const ssize_t n = write(out[1], text.data(), text.size());
    _exit(0);
  }
  // The parent must drop its write end, or read would never see the end of the child's output.
  close(out[1]);
  std::string text;
  char buf[256];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return text;
}

}  // namespace sc::test
