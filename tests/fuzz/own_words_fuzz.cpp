// The user's own word list over a file of arbitrary bytes, under either rule set: the words it
// holds are those of a reference that splits the file into lines (a carriage return before the
// line feed dropped), decodes each as UTF-8 to CP866, leaves out a line that is empty, holds a
// blank, a control character or a delimiter of the program, a character CP866 lacks or invalid
// UTF-8, or more than 29 characters, and folds the capitals as the program folds typed text.
// Each line of the file, each of them with capitals, and two typed texts of the input are looked
// up as the word and as its root. Then the file is rewritten with a second list and a new time:
// the list read again holds that one.
//
// Input: a byte of flags (bit 0: the basic rules), the fields of a root and a word (up to 30 bytes
// each), the first list's field (up to 1024 bytes), then the second list (up to 1024 bytes).

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "basic/basic_rules.h"
#include "checker/own_words.h"
#include "checker/rules.h"
#include "tests/fuzz/support.h"

namespace {

using sc::fuzz::check;

constexpr std::size_t kMaxList = 1024;

// The CP866 byte of a code point, from the C library's table of the code page; -1 when it has
// none (the DOS symbols of the lower half are glyphs, not characters of the list).
int cp866_of(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  const std::array<char32_t, 128>& upper = sc::fuzz::cp866_upper_half();
  const auto at = std::find(upper.begin(), upper.end(), cp);
  return at == upper.end() ? -1 : static_cast<int>(0x80 + (at - upper.begin()));
}

// A line as the list keeps it (folded CP866), or nothing.
std::optional<std::string> word_of(std::string_view line, bool basic) {
  const std::string_view delimiters = basic ? " \n" : " \r.,!?`:;*()-";
  std::string out;
  const std::span<const unsigned char> b(reinterpret_cast<const unsigned char*>(line.data()),
                                         line.size());
  for (std::size_t i = 0; i < b.size();) {
    const sc::fuzz::Utf8 u =
        b[i] < 0x80 ? sc::fuzz::Utf8{1, b[i], true} : sc::fuzz::utf8(b.subspan(i), true);
    if (!u.valid) return std::nullopt;
    i += u.length;
    if (u.code_point <= 0x20 || u.code_point == 0x7F || u.code_point == 0xA0) return std::nullopt;
    const int c = cp866_of(u.code_point);
    if (c < 0 || delimiters.find(static_cast<char>(c)) != std::string_view::npos)
      return std::nullopt;
    const auto byte = static_cast<unsigned char>(c);
    out += static_cast<char>(basic ? byte : sc::fuzz::reference_fold(byte));
  }
  if (out.empty() || out.size() > 29) return std::nullopt;
  return out;
}

std::vector<std::string_view> lines_of(std::string_view file) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < file.size();) {
    std::size_t end = std::min(file.find('\n', start), file.size());
    std::string_view line = file.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// A typed text: up to 30 bytes, ended by a zero when there is room.
sc::Text text(std::string_view bytes) {
  sc::Text t{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), t.size()), t.begin());
  return t;
}

// What the list holds typed as t: its bytes up to a zero or a line feed, folded.
std::string typed(const sc::Text& t, bool basic) {
  std::string out;
  for (const unsigned char c : sc::fuzz::text_of(t))
    out += static_cast<char>(basic ? c : sc::fuzz::reference_fold(c));
  return out;
}

// The list read from file against the reference, for the texts of the input and of the lines.
void check_list(std::string_view file, bool basic, const sc::OwnWords& own,
                const std::string& koren, const std::string& slovo) {
  std::set<std::string> words;
  std::vector<std::string> probes{koren, slovo};
  for (const std::string_view line : lines_of(file)) {
    const std::optional<std::string> w = word_of(line, basic);
    if (w) words.insert(*w);
    // The word typed, and with capitals; or the line's bytes as they stand.
    if (probes.size() == 18) continue;
    probes.push_back(w ? *w : std::string(line.substr(0, 30)));
    std::string capitals = probes.back();
    for (char& c : capitals) {
      const auto b = static_cast<unsigned char>(c);
      if (b >= 0xA0 && b <= 0xAF) c = static_cast<char>(b - 0x20);
      if (b >= 0xE0 && b <= 0xEF) c = static_cast<char>(b - 0x50);
      if (b == 0xF1) c = static_cast<char>(0xF0);
    }
    probes.push_back(capitals);
  }
  for (const std::string& w : words)
    check(own.contains(w), "a word of the list is not held");
  const auto holds = [&](const std::string& t) { return !t.empty() && words.contains(t); };
  for (std::size_t i = 0; i < probes.size(); ++i) {
    const sc::Text t = text(probes[i]);
    const sc::Text other = text(probes[i ^ 1]);
    const bool want = holds(typed(t, basic));
    check(own.contains(t, sc::Text{}) == want, "the list holds a root the reference does not");
    check(own.contains(sc::Text{}, t) == want, "the list holds a word the reference does not");
    check(own.contains(other, t) == (want || holds(typed(other, basic))),
          "the list's verdict on a word and its root differs from the reference's");
    check(own.contains(probes[i]) == words.contains(probes[i]),
          "the list holds a folded text the reference does not");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sc::fuzz::Input in(data, size);
  const bool basic = (in.byte() & 1) != 0;
  const std::string koren = in.field(30);
  const std::string slovo = in.field(30);
  const std::string first = in.field(kMaxList);
  const std::string second = in.bytes(kMaxList);
  const sc::Rules& rules = basic ? sc::kBasicRules : sc::kFullRules;

  // One file a process, reached by a path as the list is.
  static const int fd = sc::fuzz::new_memfd();
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  static std::size_t had = 0;
  static long stamp = 0;
  const auto write = [&](std::string_view bytes) {
    sc::fuzz::refill(fd, bytes, had);
    had = bytes.size();
    // A time of its own each time, so that a rewrite of the same size is seen.
    const timespec times[2] = {{0, UTIME_OMIT}, {++stamp, 0}};
    check(futimens(fd, times) == 0, "futimens of a memfd");
  };

  write(first);
  sc::OwnWords own(path, rules);
  check(own.refresh(), "the list was not read");
  check_list(first, basic, own, koren, slovo);
  write(second);
  check(own.refresh(), "the list was not read again");
  check_list(second, basic, own, koren, slovo);
  return 0;
}
