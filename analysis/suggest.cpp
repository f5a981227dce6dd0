#include "analysis/suggest.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <limits>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "analysis/needle.h"
#include "analysis/rasbor.h"

namespace sc {

namespace {

// The CP866 byte of a Russian letter or an ASCII character, so that tables read as letters.
constexpr unsigned char ru(char16_t c) {
  if (c >= u'а' && c <= u'п') return static_cast<unsigned char>(0xA0 + (c - u'а'));
  if (c >= u'р' && c <= u'я') return static_cast<unsigned char>(0xE0 + (c - u'р'));
  if (c == u'ё') return 0xF1;
  return static_cast<unsigned char>(c);
}

constexpr bool is_small_cyrillic(unsigned char c) {
  return (c >= 0xA0 && c <= 0xAF) || (c >= 0xE0 && c <= 0xEF) || c == 0xF1;
}
constexpr bool is_capital_cyrillic(unsigned char c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0xF0;
}
constexpr bool is_small_latin(unsigned char c) {
  return c >= 'a' && c <= 'z';
}
constexpr bool is_capital_latin(unsigned char c) {
  return c >= 'A' && c <= 'Z';
}
constexpr bool is_capital(unsigned char c) {
  return is_capital_cyrillic(c) || is_capital_latin(c);
}

// rud's folding, and the Latin letters' too.
unsigned char lower(unsigned char c) {
  return is_capital_latin(c) ? static_cast<unsigned char>(c + ('a' - 'A')) : rud(c);
}
constexpr unsigned char upper(unsigned char c) {
  if (c >= 0xA0 && c <= 0xAF) return static_cast<unsigned char>(c - 0x20);
  if (c >= 0xE0 && c <= 0xEF) return static_cast<unsigned char>(c - 0x50);
  if (c == 0xF1) return 0xF0;
  if (is_small_latin(c)) return static_cast<unsigned char>(c - ('a' - 'A'));
  return c;
}

constexpr bool in(std::u16string_view set, unsigned char c) {
  return std::any_of(set.begin(), set.end(), [c](char16_t s) { return ru(s) == c; });
}

constexpr std::u16string_view kRussianVowels = u"аеёиоуыэюя";
constexpr std::u16string_view kLatinVowels = u"aeiouy";
constexpr std::u16string_view kSigns = u"ьъ";

// What a small letter is, for the costs of adding and dropping it.
enum class Kind : std::uint8_t { other, vowel, consonant, sign };

constexpr std::array<Kind, 256> kKinds = [] {
  std::array<Kind, 256> k{};
  for (std::size_t c = 0; c < k.size(); ++c) {
    const auto b = static_cast<unsigned char>(c);
    if (in(kRussianVowels, b) || in(kLatinVowels, b))
      k[c] = Kind::vowel;
    else if (in(kSigns, b))
      k[c] = Kind::sign;
    else if ((is_small_cyrillic(b) || is_small_latin(b)) && b != ru(u'й'))
      k[c] = Kind::consonant;
  }
  return k;
}();

constexpr bool is_vowel(unsigned char c) {
  return kKinds[c] == Kind::vowel;
}
constexpr bool is_sign(int c) {
  return c >= 0 && kKinds[static_cast<unsigned char>(c)] == Kind::sign;
}

// The costs of edits, in units; an edit of the first letter costs more, since the first letters
// of a word are the ones writers get right most often.
constexpr int kYo = 1;         // е for ё or ё for е, the letter most texts leave out
constexpr int kLookalike = 1;  // a Latin letter drawn like the Cyrillic one meant
constexpr int kConfusion = 2;  // the vowel pairs, ь for ъ, voiced for voiceless, сч for щ
constexpr int kDoubled = 2;    // a doubled consonant made single or a single one doubled
constexpr int kSign = 2;       // a missing or extra ь or ъ (-тся/-ться among them)
constexpr int kNeighbour = 3;  // a key next to the one meant
constexpr int kVowel = 3;      // a vowel for another
constexpr int kSwap = 2;       // two neighbours swapped
constexpr int kDoubledVowel = 3;
constexpr int kDrop = 4;  // a letter typed too many
constexpr int kAdd = 3;   // a letter left out
constexpr int kReplace = 5;
constexpr int kFirstLetter = 2;

// The unstressed vowels and the two signs, confused anywhere.
constexpr std::array<std::pair<char16_t, char16_t>, 6> kConfusions = {{
    {u'о', u'а'},
    {u'е', u'и'},
    {u'и', u'я'},
    {u'а', u'я'},
    {u'е', u'э'},
    {u'ь', u'ъ'},
}};
// The vowels confused after ж, ш, ц, ч and щ (жизнь, цифра, чудо, жёлтый).
constexpr std::array<std::pair<char16_t, char16_t>, 3> kAfterHushing = {{
    {u'ы', u'и'},
    {u'у', u'ю'},
    {u'о', u'ё'},
}};
constexpr std::u16string_view kHushing = u"жшцчщ";
// The consonants that sound alike before another consonant or at a word's end (здесь, сделать).
constexpr std::array<std::pair<char16_t, char16_t>, 6> kVoicing = {{
    {u'з', u'с'},
    {u'д', u'т'},
    {u'б', u'п'},
    {u'г', u'к'},
    {u'в', u'ф'},
    {u'ж', u'ш'},
}};

// Spellings of the sound of щ.
constexpr std::array<std::u16string_view, 3> kShch = {u"сч", u"жч", u"зч"};

constexpr std::array<std::pair<char16_t, char16_t>, 12> kLookalikes = {{
    {u'a', u'а'},
    {u'c', u'с'},
    {u'e', u'е'},
    {u'o', u'о'},
    {u'p', u'р'},
    {u'x', u'х'},
    {u'y', u'у'},
    {u'k', u'к'},
    {u'm', u'м'},
    {u't', u'т'},
    {u'b', u'в'},
    {u'h', u'н'},
}};

// The letter rows of the two layouts; each row starts half a key right of the one above, so a
// key touches the keys at its own and the next column above and at its own and the previous
// column below.
constexpr std::array<std::u16string_view, 3> kRussianRows = {u"йцукенгшщзхъ", u"фывапролджэ",
                                                             u"ячсмитьбю"};
constexpr std::array<std::u16string_view, 3> kLatinRows = {u"qwertyuiop", u"asdfghjkl", u"zxcvbnm"};

struct Key {
  int row = -1;
  int column = -1;
};

// Where each byte's key stands on a keyboard of rows.
using Keys = std::array<Key, 256>;

constexpr Keys keys_of(const std::array<std::u16string_view, 3>& rows) {
  Keys keys{};
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t k = 0; k < rows[r].size(); ++k)
      keys[ru(rows[r][k])] = {static_cast<int>(r), static_cast<int>(k)};
  return keys;
}

constexpr bool neighbours(const Keys& keys, unsigned char a, unsigned char b) {
  const Key p = keys[a];
  const Key q = keys[b];
  if (p.row < 0 || q.row < 0) return false;
  if (p.row == q.row) return q.column == p.column - 1 || q.column == p.column + 1;
  if (q.row == p.row - 1) return q.column == p.column || q.column == p.column + 1;
  if (q.row == p.row + 1) return q.column == p.column || q.column == p.column - 1;
  return false;
}

template <std::size_t N>
constexpr bool pair_of(const std::array<std::pair<char16_t, char16_t>, N>& pairs, unsigned char a,
                       unsigned char b, bool either_way) {
  return std::any_of(pairs.begin(), pairs.end(), [&](const auto& p) {
    return (ru(p.first) == a && ru(p.second) == b) ||
           (either_way && ru(p.first) == b && ru(p.second) == a);
  });
}

// The cost of typing was where is was meant, on a keyboard of rows, where no confusion that
// hangs on the neighbouring letters applies.
constexpr int replace_cost(const Keys& keys, unsigned char was, unsigned char is) {
  if ((was == ru(u'е') && is == ru(u'ё')) || (was == ru(u'ё') && is == ru(u'е'))) return kYo;
  if (pair_of(kLookalikes, was, is, false)) return kLookalike;
  if (pair_of(kConfusions, was, is, true)) return kConfusion;
  if (neighbours(keys, was, is)) return kNeighbour;
  if (is_vowel(was) && is_vowel(is)) return kVowel;
  return kReplace;
}

// Where a replacement costs only kConfusion.
enum class Where : std::uint8_t { anywhere, after_hushing, before_consonant };

struct Replacement {
  unsigned char letter = 0;
  std::uint8_t cost = 0;   // the least it costs, by which the list is sorted
  std::uint8_t plain = 0;  // what it costs elsewhere than where
  Where where = Where::anywhere;
};

constexpr Replacement replacement(const Keys& keys, unsigned char was, unsigned char is) {
  const auto plain = static_cast<std::uint8_t>(replace_cost(keys, was, is));
  const Where where = pair_of(kAfterHushing, was, is, true) ? Where::after_hushing
                      : pair_of(kVoicing, was, is, true)    ? Where::before_consonant
                                                            : Where::anywhere;
  const std::uint8_t cost =
      where == Where::anywhere ? plain : std::min<std::uint8_t>(plain, kConfusion);
  return {.letter = is, .cost = cost, .plain = plain, .where = where};
}

// The letters edits insert and replace with, and for every byte the letters that may stand in
// its place, the cheapest first.
class Script {
 public:
  constexpr Script(std::u16string_view letters, const std::array<std::u16string_view, 3>& rows) {
    const Keys keys = keys_of(rows);
    for (const char16_t c : letters)
      letters_[size_++] = ru(c);
    for (std::size_t b = 0; b < instead_.size(); ++b) {
      const auto was = static_cast<unsigned char>(b);
      // Any other byte (a digit, a sign) is some letter at the plain cost.
      const bool letter = is_small_cyrillic(was) || is_small_latin(was);
      std::array<Replacement, kMost> all{};
      for (std::size_t k = 0; k < size_; ++k)
        all[k] = letter ? replacement(keys, was, letters_[k])
                        : Replacement{letters_[k], kReplace, kReplace, Where::anywhere};
      // By cost, each cost in the letters' order.
      std::size_t n = 0;
      for (int cost = 0; cost <= kReplace; ++cost)
        for (std::size_t k = 0; k < size_; ++k)
          if (all[k].letter != was && all[k].cost == cost) instead_[b][n++] = all[k];
      count_[b] = static_cast<std::uint8_t>(n);
    }
  }

  std::span<const unsigned char> letters() const { return {letters_.data(), size_}; }
  std::span<const Replacement> replacements(unsigned char was) const {
    return {instead_[was].data(), count_[was]};
  }

 private:
  static constexpr std::size_t kMost = 33;
  std::array<unsigned char, kMost> letters_{};
  std::size_t size_ = 0;
  std::array<std::array<Replacement, kMost>, 256> instead_{};
  std::array<std::uint8_t, 256> count_{};
};

const Script kCyrillic(u"абвгдеёжзийклмнопрстуфхцчшщъыьэюя", kRussianRows);
const Script kLatin(u"abcdefghijklmnopqrstuvwxyz", kLatinRows);

// The cost of a letter c standing between before and after in one spelling and not the other.
constexpr int single_cost(unsigned char c, int before, int after, int plain) {
  if (is_sign(c)) return kSign;
  if (c == before || c == after) {
    if (kKinds[c] == Kind::consonant) return kDoubled;
    if (kKinds[c] == Kind::vowel) return kDoubledVowel;
  }
  return plain;
}

constexpr std::size_t kMaxLetters = kTextSize - 1;

// The costs an edit's cost may take, from lo to hi.
struct Band {
  int lo = 0;
  int hi = 0;
  bool holds(int cost) const { return cost >= lo && cost <= hi; }
};

// Among edits of one cost, the order of kinds in which the words they make are offered: a letter
// left out or two swapped, the slips of typing most often made, first.
enum Rank : int { kRankYo, kRankAdded, kRankDropped, kRankConfusion, kRankVowel, kRankOther };

// Every word one edit from w (small letters) whose cost is in band, given with its cost and rank
// to note(word, cost, rank), always in the same order. Dearer kinds of edit are not even made when
// the band stops below them.
template <class Note>
void one_edit(const std::string& w, const Script& script, Band band, Note&& note) {
  const std::size_t n = w.size();
  const auto at = [&w](std::size_t i) -> int {
    return i < w.size() ? static_cast<unsigned char>(w[i]) : -1;
  };
  const auto first = [](std::size_t i) { return i == 0 ? kFirstLetter : 0; };
  const auto offer = [&](const std::string& c, int cost, Rank rank) {
    if (band.holds(cost)) note(c, cost, rank);
  };
  std::string c;
  for (std::size_t i = 0; i < n; ++i) {
    const auto was = static_cast<unsigned char>(w[i]);
    const int extra = first(i);
    // Dropped.
    if (n > 1) {
      c = w;
      c.erase(i, 1);
      offer(c, single_cost(was, i > 0 ? at(i - 1) : -1, at(i + 1), kDrop) + extra, kRankDropped);
    }
    // Replaced, the cheapest letters first.
    const bool after_hushing = i > 0 && in(kHushing, static_cast<unsigned char>(w[i - 1]));
    const bool before_consonant =
        i + 1 == n || kKinds[static_cast<unsigned char>(w[i + 1])] == Kind::consonant;
    c = w;
    for (const Replacement& r : script.replacements(was)) {
      if (r.cost + extra > band.hi) break;
      const bool here = r.where == Where::anywhere ||
                        (r.where == Where::after_hushing && after_hushing) ||
                        (r.where == Where::before_consonant && before_consonant);
      const int cost = here ? r.cost : r.plain;
      const unsigned char is = r.letter;
      c[i] = static_cast<char>(is);
      offer(c, cost + extra,
            cost <= kYo                     ? kRankYo
            : cost <= kConfusion            ? kRankConfusion
            : is_vowel(was) && is_vowel(is) ? kRankVowel
                                            : kRankOther);
    }
    // Swapped with the next.
    if (i + 1 < n && w[i] != w[i + 1]) {
      c = w;
      std::swap(c[i], c[i + 1]);
      offer(c, kSwap + extra, kRankAdded);
    }
    // сч, жч or зч for щ, and щ for them.
    for (const std::u16string_view pair : kShch) {
      const char two[] = {static_cast<char>(ru(pair[0])), static_cast<char>(ru(pair[1]))};
      if (was == ru(pair[0]) && at(i + 1) == ru(pair[1])) {
        c = w;
        c.replace(i, 2, 1, static_cast<char>(ru(u'щ')));
        offer(c, kConfusion + extra, kRankConfusion);
      }
      if (was == ru(u'щ') && n < kMaxLetters) {
        c = w;
        c.replace(i, 1, two, 2);
        offer(c, kConfusion + extra, kRankConfusion);
      }
    }
  }
  // Added: any letter, or below the cost of that only the cheap ones.
  if (n >= kMaxLetters) return;
  for (std::size_t i = 0; i <= n; ++i) {
    const int before = i > 0 ? at(i - 1) : -1;
    const int after = at(i);
    const int extra = first(i);
    c = w;
    c.insert(i, 1, ' ');
    const auto add = [&](unsigned char is) {
      c[i] = static_cast<char>(is);
      offer(c, single_cost(is, before, after, kAdd) + extra, kRankAdded);
    };
    if (kAdd + extra <= band.hi) {
      for (const unsigned char is : script.letters())
        add(is);
      continue;
    }
    for (const char16_t sign : kSigns)
      add(ru(sign));
    if (before >= 0 && !is_sign(before)) add(static_cast<unsigned char>(before));
    if (after >= 0 && after != before && !is_sign(after)) add(static_cast<unsigned char>(after));
  }
}

struct Candidate {
  int cost = 0;
  int edits = 0;
  int rank = 0;
  std::string word;
  int score = 0;
};

bool operator<(const Candidate& a, const Candidate& b) {
  return std::tie(a.score, a.cost, a.edits, a.rank, a.word) <
         std::tie(b.score, b.cost, b.edits, b.rank, b.word);
}

// The typed word's capitals: all its letters, its first letter, or none.
enum class Capitals { none, first, all };

Capitals capitals_of(std::string_view w) {
  std::size_t letters = 0;
  std::size_t capitals = 0;
  for (const char ch : w) {
    const auto c = static_cast<unsigned char>(ch);
    if (lower(c) != c || upper(c) != c) ++letters;
    if (is_capital(c)) ++capitals;
  }
  if (letters > 1 && capitals == letters) return Capitals::all;
  if (!w.empty() && is_capital(static_cast<unsigned char>(w[0]))) return Capitals::first;
  return Capitals::none;
}

Text shaped(std::string_view w, Capitals capitals) {
  Text t{};
  for (std::size_t i = 0; i < w.size() && i < kMaxLetters; ++i) {
    const auto c = static_cast<unsigned char>(w[i]);
    t[i] = capitals == Capitals::all || (capitals == Capitals::first && i == 0) ? upper(c) : c;
  }
  return t;
}

// The dearest single edit.
constexpr int kDearest = kReplace + kFirstLetter;

// Scores count half units, so that a word twice as common gains half a unit: no weight tried
// ranked the slips better, and this one keeps scores whole.
constexpr int kScorePerUnit = 2;

}  // namespace

std::vector<Text> suggest(const Text& typed, const Verdict& verdict, const WordCounts* counts) {
  std::string w;
  for (const unsigned char c : typed) {
    if (c == 0 || c == kLineFeed) break;
    w.push_back(static_cast<char>(c));
  }
  const auto has = [&w](bool (*small)(unsigned char)) {
    return std::any_of(w.begin(), w.end(),
                       [small](char c) { return small(lower(static_cast<unsigned char>(c))); });
  };
  const bool has_cyrillic = has(is_small_cyrillic);
  if ((!has_cyrillic && !has(is_small_latin)) || w.size() > kMaxLetters) return {};
  const Script& script = has_cyrillic ? kCyrillic : kLatin;
  const Capitals capitals = capitals_of(w);
  std::transform(w.begin(), w.end(), w.begin(),
                 [](char c) { return static_cast<char>(lower(static_cast<unsigned char>(c))); });

  // A word's score: its cost, less half a unit each time its count doubles.
  const auto commonness = [counts](std::uint32_t n) {
    return counts != nullptr ? static_cast<int>(std::bit_width(n)) : 0;
  };
  const int most_common = counts != nullptr ? commonness(counts->most()) : 0;
  const auto score = [&](int cost, const std::string& word) {
    return kScorePerUnit * cost - (counts != nullptr ? commonness(counts->count(word)) : 0);
  };

  std::vector<Candidate> found;
  // The fifth best found so far, once five are found.
  const auto fifth = [&]() -> const Candidate* {
    if (found.size() < kMaxSuggestions) return nullptr;
    std::nth_element(found.begin(), found.begin() + (kMaxSuggestions - 1), found.end());
    found.resize(kMaxSuggestions);
    return &found.back();
  };
  // True when no word of this cost or more can come among the five best.
  const auto beyond = [&](int cost) {
    const Candidate* f = fifth();
    return f != nullptr && kScorePerUnit * cost - most_common > f->score;
  };
  // The verdict is the dear part: a word that could not come among the five is not judged.
  const auto judge = [&](Candidate c) {
    const Candidate* f = fifth();
    if (f != nullptr) {
      if (kScorePerUnit * c.cost - most_common > f->score) return;
      c.score = score(c.cost, c.word);
      if (!(c < *f)) return;
    }
    if (!verdict(shaped(c.word, capitals))) return;
    if (f == nullptr) c.score = score(c.cost, c.word);
    found.push_back(std::move(c));
  };

  // One edit away: every word, each at its cheapest, judged cheapest first until no dearer one
  // can be among the five, however common.
  std::unordered_map<std::string, std::pair<int, int>> near;
  one_edit(w, script, {0, kDearest}, [&near](const std::string& c, int cost, int rank) {
    auto [it, added] = near.try_emplace(c, cost, rank);
    if (!added) it->second = std::min(it->second, {cost, rank});
  });
  near.erase(w);
  std::vector<Candidate> first;
  first.reserve(near.size());
  for (const auto& [word, order] : near)
    first.push_back({order.first, 1, order.second, word});
  std::sort(first.begin(), first.end());
  for (const Candidate& c : first) {
    if (beyond(c.cost)) break;
    judge(c);
  }

  // Two edits away, while fewer than five are found, cost by cost: at each total cost the words
  // one edit away that are cheaper, each with the edits that make up the rest.
  std::unordered_set<std::string> seen;
  for (const Candidate& c : first)
    seen.insert(c.word);
  seen.insert(w);
  std::size_t judged = 0;
  const auto done = [&] { return found.size() >= kMaxSuggestions || judged == kMaxSecondEdits; };
  for (int total = 2; !done() && total <= 2 * kDearest; ++total) {
    for (const Candidate& parent : first) {
      if (parent.cost >= total || done()) break;
      const int rest = total - parent.cost;
      one_edit(parent.word, script, {rest, rest}, [&](const std::string& c, int, int rank) {
        if (done() || !seen.insert(c).second) return;
        ++judged;
        judge({total, 2, rank, c});
      });
    }
  }
  std::sort(found.begin(), found.end());

  std::vector<Text> out;
  for (std::size_t i = 0; i < found.size() && i < kMaxSuggestions; ++i)
    out.push_back(shaped(found[i].word, capitals));
  return out;
}

WordCounts WordCounts::parse(std::string_view lines) {
  WordCounts counts;
  while (!lines.empty()) {
    const std::size_t end = std::min(lines.find('\n'), lines.size());
    const std::string_view line = lines.substr(0, end);
    lines.remove_prefix(std::min(end + 1, lines.size()));
    const std::size_t space = line.find(' ');
    if (space == 0 || space == std::string_view::npos) continue;
    std::uint32_t n = 0;
    for (const char d : line.substr(space + 1)) {
      if (d < '0' || d > '9' || n > std::numeric_limits<std::uint32_t>::max() / 10 - 1) break;
      n = n * 10 + static_cast<std::uint32_t>(d - '0');
    }
    std::string word(line.substr(0, space));
    std::replace(word.begin(), word.end(), static_cast<char>(ru(u'ё')),
                 static_cast<char>(ru(u'е')));
    std::uint32_t& c = counts.counts_[word];
    c = n > std::numeric_limits<std::uint32_t>::max() - c
            ? std::numeric_limits<std::uint32_t>::max()
            : c + n;
    counts.most_ = std::max(counts.most_, c);
  }
  return counts;
}

std::optional<WordCounts> WordCounts::read(const std::string& path) {
  // The streams need not say why they failed; the system call under them usually has.
  const auto failed = [] {
    if (errno == 0) errno = EIO;
    return std::nullopt;
  };
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return failed();
  std::ostringstream all;
  all << in.rdbuf();
  if (in.bad()) return failed();
  return parse(all.str());
}

std::uint32_t WordCounts::count(std::string_view word) const {
  const char yo = static_cast<char>(ru(u'ё'));
  std::string folded;
  if (word.find(yo) != std::string_view::npos) {
    folded = word;
    std::replace(folded.begin(), folded.end(), yo, static_cast<char>(ru(u'е')));
    word = folded;
  }
  const auto it = counts_.find(word);
  return it == counts_.end() ? 0 : it->second;
}

Verdict in_memory_verdict(const DictionaryIndex& index, const AffixTable& table,
                          const AnalysisRules& rules) {
  // The bytes an affix can start with: a word holding none of them (folded as ident folds it)
  // is its own root, since every affix is compared from a byte of the word on. An empty row
  // would match where the word ends, so with one the affixes are always stripped.
  std::array<bool, 256> starts{};
  bool always = false;
  for (std::int16_t r = 0; r < table.size(); ++r) {
    if (table.overlong(r)) continue;
    const unsigned char c = table.row(r)[0];
    if (c == 0 || c == kLineFeed) always = true;
    starts[c] = true;
  }
  return [&index, &table, &rules, starts, always](const Text& slovo) {
    // As the checker hands a word to rasbor: its letters, a line feed, zeros.
    Text koren{};
    std::int16_t n = 0;
    bool affixed = always;
    while (n < static_cast<std::int16_t>(kMaxLetters) && slovo[static_cast<std::size_t>(n)] != 0) {
      const unsigned char c = slovo[static_cast<std::size_t>(n)];
      affixed = affixed || starts[rules.fold_case ? rud(c) : c];
      koren[static_cast<std::size_t>(n)] = c;
      ++n;
    }
    koren[static_cast<std::size_t>(n)] = kLineFeed;
    if (affixed) rasbor(koren, n, table, rules);
    // Mostly the affixes leave the whole word, which then needs one look only.
    const Needle root = needle_of(koren, rules);
    const Needle whole = needle_of(slovo, rules);
    if (root.n != 0 && index.holds(root.bytes())) return true;
    return whole.n != 0 && !std::ranges::equal(root.bytes(), whole.bytes()) &&
           index.holds(whole.bytes());
  };
}

}  // namespace sc
