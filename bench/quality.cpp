// Types a UTF-8 text into spellcheck or spellcheck-basic on the virtual console, through the
// terminal's key decoder and the real key loop and look-up, and prints one line per finished
// word:
//
//   kind <TAB> verdict <TAB> word <TAB> script
//
// kind is what the word is made of: "empty", "number" (digits only), "letter" (one letter,
// Cyrillic or Latin), "sign" ("№", or one quote, bracket or mark of % + = & / # alone), "word"
// (for hunspell to judge) or "split" (see kind_of); verdict is "found" or "red"; the word is UTF-8,
// control bytes shown as blanks; script is "cyrillic" (holds a Cyrillic letter), "latin" (a Latin
// one and no Cyrillic) or "-".
//
//   quality full|basic DICT AFFIXES TEXT [THREADS]
//   quality typos TEXT
//   quality slips TEXT
//
// The second form prints misspellings made from the text's words (one a line, UTF-8), for the
// caller to keep those hunspell rejects and type them as a text of their own; the third the same
// misspellings, each followed by a tab and the word it was made from.
//
// The text is sent as a terminal would send it pasted: its line breaks as Enter, tabs as spaces,
// other control characters left out, everything else as its UTF-8 bytes, which the key decoder
// turns into keys (a character the keyboard cannot give gives no key). The text is cut after spaces
// into one share per thread: a space ends a word under both rule sets and leaves nothing behind, so
// each share starts as the key loop would at that point.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "analysis/rasbor.h"
#include "analysis/text.h"
#include "analysis/token_file.h"
#include "basic/basic_rules.h"
#include "checker/checker.h"
#include "checker/rules.h"
#include "checker/text_keys.h"
#include "console/charset.h"
#include "console/cp866.h"
#include "console/virtual_console.h"

namespace sc {
namespace {

// The keys a terminal sends for the UTF-8 text pasted into it.
std::string keys_of(std::string_view utf8) {
  TextKeys text_keys(utf8, Charset());
  std::string keys;
  keys.reserve(utf8.size());
  while (const std::optional<TextKey> k = text_keys.next())
    keys.push_back(static_cast<char>(k->byte));
  return keys;
}

struct Word {
  std::string letters;  // CP866, without the delimiter
  bool red = false;
};

// A console that types keys into the key loop and notes every finished word, as the loop held
// it, and whether velmo rewrote it in red. Everything else goes to a virtual console.
class Typist final : public Console {
 public:
  Typist(std::string_view keys, const CheckerState& st, const Rules& rules)
      : st_(st), red_colour_(rules.not_found_colour) {
    con_.type(keys);
  }

  Key getche() override {
    note_finished_word();
    letters_.assign(st_.slovo.begin(), st_.slovo.begin() + st_.s);
    started_ = true;
    return con_.getche();
  }
  void putch(unsigned char c) override { con_.putch(c); }
  void textcolor(int c) override {
    if (c == red_colour_) red_ = true;
    con_.textcolor(c);
  }
  int wherex() override { return con_.wherex(); }
  int wherey() override { return con_.wherey(); }
  void gotoxy(int x, int y) override { con_.gotoxy(x, y); }
  void delay(int ms) override { con_.delay(ms); }
  void perror(const char* s, int err) override { con_.perror(s, err); }

  std::vector<Word> words;

 protected:
  void write_console(std::span<const unsigned char> bytes) override {
    for (const unsigned char b : bytes)
      con_.putch(b);
  }
  void write_stdout(std::span<const unsigned char> bytes) override {
    for (const unsigned char b : bytes)
      con_.printf("%c", b);
  }

 private:
  // The key read last ended a word exactly when slovo is clear now: any other key is stored in
  // slovo and stays there (text gives no zero key).
  void note_finished_word() {
    if (!started_) return;
    if (std::all_of(st_.slovo.begin(), st_.slovo.end(), [](unsigned char c) { return c == 0; }))
      words.push_back({letters_, red_});
    red_ = false;
  }

  const CheckerState& st_;
  const int red_colour_;
  VirtualConsole con_;
  std::string letters_;  // slovo's letters before the key being read
  bool started_ = false;
  bool red_ = false;
};

// Runs the key loop over keys with its own streams; nullopt when a file cannot be opened.
std::optional<std::vector<Word>> type_share(std::string_view keys, const char* dict,
                                            const char* affixes, const Rules& rules) {
  std::optional<TokenFile> fd = TokenFile::open(dict);
  std::optional<TokenFile> fs = TokenFile::open(affixes);
  if (!fd || !fs) return std::nullopt;
  CheckerState st{.fd = std::move(*fd), .fs = std::move(*fs)};
  Typist typist(keys, st, rules);
  key_loop(st, typist, rules);
  return std::move(typist.words);
}

// Cuts keys into about n shares, each ending just after a space.
std::vector<std::string_view> shares_of(std::string_view keys, unsigned n) {
  std::vector<std::string_view> out;
  const std::size_t step = keys.size() / std::max(1u, n) + 1;
  std::size_t from = 0;
  while (from < keys.size()) {
    std::size_t to = std::min(keys.size(), from + step);
    to = std::min(keys.size(), keys.find(' ', to - 1) + 1);
    if (to <= from) to = keys.size();
    out.push_back(keys.substr(from, to - from));
    from = to;
  }
  return out;
}

bool is_cyrillic(unsigned char c) {
  return (c >= 0x80 && c <= 0xAF) || (c >= 0xE0 && c <= 0xF1);
}

bool is_latin(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_word_byte(unsigned char c) {
  return is_cyrillic(c) || is_latin(c) || (c >= '0' && c <= '9') || c == '\'' || c == '-';
}

// What the word is for judging it: right by its form ("number", "letter", "sign"), for hunspell
// to judge ("word": letters, digits, apostrophes and hyphens, once the punctuation at its ends is
// set aside, as hunspell reads a word), or "split": something hunspell would read as several
// words or none (a path, an address, a formula, a run of signs), which no dictionary word is.
const char* kind_of(std::string_view w) {
  // № in CP866, quotes, brackets and the marks a reader never doubts standing alone ("16 %")
  constexpr std::string_view kSigns = "\xFC\"'()[]{}<>%+=&/#";
  constexpr std::string_view kEnds = "\"'()[]{}<>.,!?:;`*-";
  if (w.empty()) return "empty";
  if (std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; })) return "number";
  const auto first = static_cast<unsigned char>(w[0]);
  if (w.size() == 1 && (is_cyrillic(first) || is_latin(first))) return "letter";
  if (w.size() == 1 && kSigns.find(w[0]) != std::string_view::npos) return "sign";
  const std::size_t from = w.find_first_not_of(kEnds);
  if (from == std::string_view::npos) return "split";
  const std::string_view core = w.substr(from, w.find_last_not_of(kEnds) + 1 - from);
  return std::all_of(core.begin(), core.end(),
                     [](char c) { return is_word_byte(static_cast<unsigned char>(c)); })
             ? "word"
             : "split";
}

// The word's script: "cyrillic" when it holds a Cyrillic letter, else "latin" when it holds a
// Latin one, else "-".
const char* script_of(std::string_view w) {
  const auto any = [&w](bool (*f)(unsigned char)) {
    return std::any_of(w.begin(), w.end(),
                       [f](char c) { return f(static_cast<unsigned char>(c)); });
  };
  return any(is_cyrillic) ? "cyrillic" : any(is_latin) ? "latin" : "-";
}

std::string shown(std::string_view cp866) {
  std::string w(cp866);
  for (char& c : w)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return utf8_from_cp866(w);
}

bool is_vowel(unsigned char c) {
  // а е и о у ы э ю я ё in CP866
  constexpr std::string_view vowels = "\xA0\xA5\xA8\xAE\xE3\xEB\xED\xEE\xEF\xF1";
  return vowels.find(static_cast<char>(c)) != std::string_view::npos;
}

// A misspelling and the word it was made from, in UTF-8.
struct Slip {
  std::string typo;
  std::string word;
};

// One typing slip per distinct small-letter word of four letters or more, the kind taking turns:
// a letter left out, a letter doubled, two neighbours swapped, a vowel for another vowel.
std::vector<Slip> typos_of(const std::vector<Word>& typed) {
  std::vector<Slip> out;
  std::set<std::string> seen;
  constexpr std::string_view vowels = "\xA0\xA5\xA8\xAE\xE3\xEB\xED\xEE\xEF";
  for (const Word& word : typed) {
    std::string w = word.letters;
    const std::string right = w;
    if (w.size() < 4 || !std::all_of(w.begin(), w.end(), [](char c) {
          const auto b = static_cast<unsigned char>(c);
          return is_cyrillic(b) && rud(b) == b;
        }))
      continue;
    if (!seen.insert(w).second) continue;
    const std::size_t n = out.size();
    const std::size_t at = 1 + n % (w.size() - 2);  // never the first letter
    switch (n % 4) {
      case 0:
        w.erase(at, 1);
        break;
      case 1:
        w.insert(at, 1, w[at]);
        break;
      case 2:
        std::swap(w[at], w[at + 1]);
        break;
      default: {
        std::size_t v = at;
        while (v < w.size() && !is_vowel(static_cast<unsigned char>(w[v])))
          ++v;
        if (v == w.size()) v = at;
        const std::size_t k = vowels.find(w[v]);
        w[v] = vowels[(k == std::string_view::npos ? 0 : k + 1) % vowels.size()];
      }
    }
    out.push_back({utf8_from_cp866(w), utf8_from_cp866(right)});
  }
  return out;
}

std::optional<std::string> read_text(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "quality: cannot read %s\n", path);
    return std::nullopt;
  }
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The words of keys typed under rules, the shares typed on several threads; nullopt when the
// data files cannot be opened.
std::optional<std::vector<Word>> type_all(std::string_view keys, const char* dict,
                                          const char* affixes, const Rules& rules,
                                          unsigned threads) {
  const std::vector<std::string_view> shares = shares_of(keys, threads);
  std::vector<std::optional<std::vector<Word>>> typed(shares.size());
  {
    std::vector<std::jthread> pool;
    for (std::size_t t = 0; t < shares.size(); ++t)
      pool.emplace_back([&, t] { typed[t] = type_share(shares[t], dict, affixes, rules); });
  }
  std::vector<Word> words;
  for (auto& share : typed) {
    if (!share) return std::nullopt;
    words.insert(words.end(), share->begin(), share->end());
  }
  return words;
}

int run(int argc, char** argv) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const bool slips = argc == 3 && std::string_view(argv[1]) == "slips";
  if (argc == 3 && (std::string_view(argv[1]) == "typos" || slips)) {
    const std::optional<std::string> text = read_text(argv[2]);
    if (!text) return 1;
    // The words as the key loop forms them; an empty pair of data files makes it quick.
    const std::optional<std::vector<Word>> words =
        type_all(keys_of(*text), "/dev/null", "/dev/null", kFullRules, cores);
    if (!words) return 1;
    for (const Slip& t : typos_of(*words)) {
      if (slips)
        std::printf("%s\t%s\n", t.typo.c_str(), t.word.c_str());
      else
        std::printf("%s\n", t.typo.c_str());
    }
    return 0;
  }
  if (argc < 5 || argc > 6) {
    std::fprintf(
        stderr,
        "usage: quality full|basic DICT AFFIXES TEXT [THREADS]\n       quality typos|slips TEXT\n");
    return 2;
  }
  const std::string_view which = argv[1];
  if (which != "full" && which != "basic") {
    std::fprintf(stderr, "quality: rules are full or basic, not %s\n", argv[1]);
    return 2;
  }
  const Rules& rules = which == "full" ? kFullRules : kBasicRules;
  const std::optional<std::string> text = read_text(argv[4]);
  if (!text) return 1;
  const unsigned threads =
      argc == 6 ? static_cast<unsigned>(std::max(1, std::atoi(argv[5]))) : cores;
  const std::optional<std::vector<Word>> words =
      type_all(keys_of(*text), argv[2], argv[3], rules, threads);
  if (!words) {
    std::fprintf(stderr, "quality: cannot open %s or %s\n", argv[2], argv[3]);
    return 1;
  }
  std::ostringstream out;
  for (const Word& w : *words)
    out << kind_of(w.letters) << '\t' << (w.red ? "red" : "found") << '\t' << shown(w.letters)
        << '\t' << script_of(w.letters) << '\n';
  std::fputs(out.str().c_str(), stdout);
  return 0;
}

}  // namespace
}  // namespace sc

int main(int argc, char** argv) {
  return sc::run(argc, argv);
}
