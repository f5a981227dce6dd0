// Types a UTF-8 text into the look-up decision of spellcheck or spellcheck-basic, without a
// console, and prints one line per finished word:
//
//   kind <TAB> verdict <TAB> word <TAB> root
//
// kind is "word" (holds a Cyrillic letter), "empty" or "other"; verdict is "found", "red" or
// "skipped" (not looked up); word and root are UTF-8, control bytes shown as blanks.
//
//   quality full|basic DICT AFFIXES TEXT [THREADS]
//   quality typos TEXT
//
// The second form prints misspellings made from the text's words (one a line, UTF-8), for the
// caller to keep those hunspell rejects and type them as a text of their own.
//
// The text is typed as it stands: characters the keyboard cannot give (not in CP866) give no key,
// a line break is Enter, and words are formed by the key loop's rules, the 30-key wrap included.
// Each distinct word is looked up once; the look-ups run on several threads, each with its own
// streams, because the decision depends on the word alone.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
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
#include "checker/lookup.h"
#include "checker/rules.h"
#include "console/cp866.h"

namespace sc {
namespace {

constexpr unsigned char kTab = 9;
constexpr unsigned char kLineFeed = 10;
constexpr unsigned char kEnter = 13;

// The keys a person types for the text: line breaks (LF, CRLF or CR) as Enter, tabs as tabs.
// Other control bytes are left out: typed, they would edit (backspace) or end the program.
std::string keys_of(std::string_view utf8) {
  std::string cp = cp866_from_utf8(utf8);
  std::string keys;
  keys.reserve(cp.size());
  for (std::size_t i = 0; i < cp.size(); ++i) {
    const auto c = static_cast<unsigned char>(cp[i]);
    if (c == kEnter) {
      keys.push_back(static_cast<char>(kEnter));
      if (i + 1 < cp.size() && cp[i + 1] == '\n') ++i;
    } else if (c == kLineFeed) {
      keys.push_back(static_cast<char>(kEnter));
    } else if (c == kTab || c >= 32) {
      if (c != 127) keys.push_back(static_cast<char>(c));
    }
  }
  return keys;
}

// The buffers the key loop hands to velmo, one per finished word, as it leaves them: the word,
// its delimiter (a space, or the key as typed), and whatever the 30-key wrap left after it.
std::vector<Text> words_of(std::string_view keys, const Rules& rules) {
  std::vector<Text> out;
  Text slovo{};
  std::size_t s = 0;
  for (const char ch : keys) {
    const auto key = static_cast<unsigned char>(ch);
    if (s == 0 && key == kLineFeed && rules.line_feed_first_dropped) continue;
    slovo[s] = key;
    const unsigned char q = (key == kEnter && rules.enter_ends_word) ? ' ' : key;
    if (rules.is_delimiter(q)) {
      if (rules.delimiter_as_space) slovo[s] = ' ';
      out.push_back(slovo);
      slovo.fill(0);
      s = 0;
      continue;
    }
    if (++s == slovo.size()) s = 0;
  }
  return out;
}

// The word's letters: the bytes before its delimiter.
std::string letters(const Text& slovo, const Rules& rules) {
  std::string w;
  for (const unsigned char c : slovo) {
    if (ends_word(c, rules)) break;
    w.push_back(static_cast<char>(c));
  }
  return w;
}

bool is_letter(unsigned char c) {
  return (c >= 0x80 && c <= 0xAF) || (c >= 0xE0 && c <= 0xF1);
}

bool has_cyrillic(std::string_view w) {
  return std::any_of(w.begin(), w.end(),
                     [](char c) { return is_letter(static_cast<unsigned char>(c)); });
}

std::string shown(std::string_view cp866) {
  std::string w(cp866);
  for (char& c : w)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return utf8_from_cp866(w);
}

std::string text_of(const Text& t) {
  std::string w;
  for (const unsigned char c : t) {
    if (c == 0 || c == kLineFeed) break;
    w.push_back(static_cast<char>(c));
  }
  return w;
}

struct Verdict {
  bool looked_up = false;
  bool found = false;
  std::string root;
};

// Looks up words[i] for every i of this worker's share.
bool look_up_share(const std::vector<Text>& words, std::vector<Verdict>& verdicts,
                   std::size_t first, std::size_t step, const char* dict, const char* affixes,
                   const Rules& rules) {
  std::optional<TokenFile> fd = TokenFile::open(dict);
  std::optional<TokenFile> fs = TokenFile::open(affixes);
  if (!fd || !fs) return false;
  for (std::size_t i = first; i < words.size(); i += step) {
    Text slovo = words[i];
    const Lookup res = lookup(slovo, *fd, *fs, rules);
    verdicts[i] = {res.looked_up, res.found, text_of(res.koren)};
  }
  return true;
}

bool is_vowel(unsigned char c) {
  // а е и о у ы э ю я ё in CP866
  constexpr std::string_view vowels = "\xA0\xA5\xA8\xAE\xE3\xEB\xED\xEE\xEF\xF1";
  return vowels.find(static_cast<char>(c)) != std::string_view::npos;
}

// One typing slip per distinct small-letter word of four letters or more, the kind taking turns:
// a letter left out, a letter doubled, two neighbours swapped, a vowel for another vowel.
std::vector<std::string> typos_of(const std::vector<Text>& typed, const Rules& rules) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  constexpr std::string_view vowels = "\xA0\xA5\xA8\xAE\xE3\xEB\xED\xEE\xEF";
  for (const Text& slovo : typed) {
    std::string w = letters(slovo, rules);
    if (w.size() < 4 || !std::all_of(w.begin(), w.end(), [](char c) {
          const auto b = static_cast<unsigned char>(c);
          return is_letter(b) && rud(b) == b;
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
    out.push_back(utf8_from_cp866(w));
  }
  return out;
}

int run(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "typos") {
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "quality: cannot read %s\n", argv[2]);
      return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const std::string& t : typos_of(words_of(keys_of(text), kFullRules), kFullRules))
      std::printf("%s\n", t.c_str());
    return 0;
  }
  if (argc < 5 || argc > 6) {
    std::fprintf(
        stderr,
        "usage: quality full|basic DICT AFFIXES TEXT [THREADS]\n       quality typos TEXT\n");
    return 2;
  }
  const std::string_view which = argv[1];
  if (which != "full" && which != "basic") {
    std::fprintf(stderr, "quality: rules are full or basic, not %s\n", argv[1]);
    return 2;
  }
  const Rules& rules = which == "full" ? kFullRules : kBasicRules;
  std::ifstream in(argv[4], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "quality: cannot read %s\n", argv[4]);
    return 1;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<Text> typed = words_of(keys_of(text), rules);

  // One look-up per distinct word: only the bytes up to the delimiter decide.
  std::map<std::string, std::size_t> index;
  std::vector<Text> distinct;
  std::vector<std::size_t> which_distinct;
  for (const Text& slovo : typed) {
    std::string key = letters(slovo, rules);
    const auto at = std::find_if(slovo.begin(), slovo.end(),
                                 [&rules](unsigned char c) { return ends_word(c, rules); });
    if (at != slovo.end()) key.push_back(static_cast<char>(*at));
    const auto [it, added] = index.try_emplace(key, distinct.size());
    if (added) distinct.push_back(slovo);
    which_distinct.push_back(it->second);
  }

  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  if (argc == 6) threads = static_cast<unsigned>(std::max(1, std::atoi(argv[5])));
  threads =
      std::min<unsigned>(threads, static_cast<unsigned>(std::max<std::size_t>(1, distinct.size())));
  std::vector<Verdict> verdicts(distinct.size());
  std::vector<char> ok(threads, 0);
  {
    std::vector<std::jthread> pool;
    for (unsigned t = 0; t < threads; ++t)
      pool.emplace_back([&, t] {
        ok[t] = look_up_share(distinct, verdicts, t, threads, argv[2], argv[3], rules) ? 1 : 0;
      });
  }
  if (std::find(ok.begin(), ok.end(), 0) != ok.end()) {
    std::fprintf(stderr, "quality: cannot open %s or %s\n", argv[2], argv[3]);
    return 1;
  }

  std::ostringstream out;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    const std::string w = letters(typed[i], rules);
    const Verdict& v = verdicts[which_distinct[i]];
    const char* kind = w.empty() ? "empty" : has_cyrillic(w) ? "word" : "other";
    const char* verdict = !v.looked_up ? "skipped" : v.found ? "found" : "red";
    out << kind << '\t' << verdict << '\t' << shown(w) << '\t' << shown(v.root) << '\n';
  }
  std::fputs(out.str().c_str(), stdout);
  return 0;
}

}  // namespace
}  // namespace sc

int main(int argc, char** argv) {
  return sc::run(argc, argv);
}
