#include "analysis/suggest.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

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

constexpr unsigned char lower(unsigned char c) {
  if (c >= 0x80 && c <= 0x8F) return static_cast<unsigned char>(c + 0x20);
  if (c >= 0x90 && c <= 0x9F) return static_cast<unsigned char>(c + 0x50);
  if (c == 0xF0) return 0xF1;
  if (is_capital_latin(c)) return static_cast<unsigned char>(c + ('a' - 'A'));
  return c;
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

bool is_vowel(unsigned char c) {
  return in(kRussianVowels, c) || in(kLatinVowels, c);
}
bool is_consonant(unsigned char c) {
  return (is_small_cyrillic(c) || is_small_latin(c)) && !is_vowel(c) && !in(kSigns, c) &&
         c != ru(u'й');
}

// The costs of edits, in units; an edit of the first letter costs more, since the first letters
// of a word are the ones writers get right most often.
constexpr int kYo = 1;         // е for ё or ё for е, the letter most texts leave out
constexpr int kLookalike = 1;  // a Latin letter drawn like the Cyrillic one meant
constexpr int kConfusion = 2;  // the vowel pairs, ь for ъ, сч for щ
constexpr int kDoubled = 2;    // a doubled consonant made single or a single one doubled
constexpr int kSign = 2;       // a missing or extra ь or ъ (-тся/-ться among them)
constexpr int kNeighbour = 3;  // a key next to the one meant
constexpr int kVowel = 3;      // a vowel for another
constexpr int kSwap = 3;       // two neighbours swapped
constexpr int kDoubledVowel = 3;
constexpr int kDrop = 4;  // a letter typed too many
constexpr int kAdd = 4;   // a letter left out
constexpr int kReplace = 5;
constexpr int kFirstLetter = 2;

constexpr std::array<std::pair<char16_t, char16_t>, 6> kConfusions = {{
    {u'о', u'а'},
    {u'е', u'и'},
    {u'и', u'я'},
    {u'а', u'я'},
    {u'ь', u'ъ'},
    {u'е', u'э'},
}};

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

constexpr Key key_of(const std::array<std::u16string_view, 3>& rows, unsigned char c) {
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t k = 0; k < rows[r].size(); ++k)
      if (ru(rows[r][k]) == c) return {static_cast<int>(r), static_cast<int>(k)};
  return {};
}

bool neighbours(const std::array<std::u16string_view, 3>& rows, unsigned char a, unsigned char b) {
  const Key p = key_of(rows, a);
  const Key q = key_of(rows, b);
  if (p.row < 0 || q.row < 0) return false;
  if (p.row == q.row) return q.column == p.column - 1 || q.column == p.column + 1;
  if (q.row == p.row - 1) return q.column == p.column || q.column == p.column + 1;
  if (q.row == p.row + 1) return q.column == p.column || q.column == p.column - 1;
  return false;
}

template <std::size_t N>
bool pair_of(const std::array<std::pair<char16_t, char16_t>, N>& pairs, unsigned char a,
             unsigned char b, bool either_way) {
  return std::any_of(pairs.begin(), pairs.end(), [&](const auto& p) {
    return (ru(p.first) == a && ru(p.second) == b) ||
           (either_way && ru(p.first) == b && ru(p.second) == a);
  });
}

// The cost of typing was where is was meant, on a keyboard of rows.
int replace_cost(const std::array<std::u16string_view, 3>& rows, unsigned char was,
                 unsigned char is) {
  if ((was == ru(u'е') && is == ru(u'ё')) || (was == ru(u'ё') && is == ru(u'е'))) return kYo;
  if (pair_of(kLookalikes, was, is, false)) return kLookalike;
  if (pair_of(kConfusions, was, is, true)) return kConfusion;
  if (neighbours(rows, was, is)) return kNeighbour;
  if (is_vowel(was) && is_vowel(is)) return kVowel;
  return kReplace;
}

// The letters edits insert and replace with, and what replacing one with another costs.
class Script {
 public:
  static Script cyrillic() {
    Script s(kRussianRows);
    for (unsigned char c = 0xA0; c <= 0xAF; ++c)
      s.add(c);
    for (unsigned char c = 0xE0; c <= 0xEF; ++c)
      s.add(c);
    s.add(0xF1);
    s.fill_costs();
    return s;
  }
  static Script latin() {
    Script s(kLatinRows);
    for (unsigned char c = 'a'; c <= 'z'; ++c)
      s.add(c);
    s.fill_costs();
    return s;
  }

  std::span<const unsigned char> letters() const { return {letters_.data(), size_}; }

  int replace(unsigned char was, unsigned char is) const {
    const int k = index_[was];
    const int j = index_[is];
    return k >= 0 && j >= 0 ? cost_[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)]
                            : replace_cost(*rows_, was, is);
  }

 private:
  explicit Script(const std::array<std::u16string_view, 3>& rows) : rows_(&rows) {
    index_.fill(-1);
  }
  void add(unsigned char c) {
    index_[c] = static_cast<std::int8_t>(size_);
    letters_[size_++] = c;
  }
  void fill_costs() {
    for (std::size_t k = 0; k < size_; ++k)
      for (std::size_t j = 0; j < size_; ++j)
        cost_[k][j] = static_cast<std::uint8_t>(replace_cost(*rows_, letters_[k], letters_[j]));
  }

  static constexpr std::size_t kMost = 33;
  const std::array<std::u16string_view, 3>* rows_;
  std::array<unsigned char, kMost> letters_{};
  std::size_t size_ = 0;
  std::array<std::int8_t, 256> index_{};
  std::array<std::array<std::uint8_t, kMost>, kMost> cost_{};
};

// The cost of a letter c standing between before and after in one spelling and not the other.
int single_cost(unsigned char c, int before, int after, int plain) {
  if (in(kSigns, c)) return kSign;
  if (c == before || c == after) {
    if (is_consonant(c)) return kDoubled;
    if (is_vowel(c)) return kDoubledVowel;
  }
  return plain;
}

constexpr std::size_t kMaxLetters = kTextSize - 1;

using Costs = std::unordered_map<std::string, int>;

// Records candidate w at cost, keeping the cheapest way to it.
void note(Costs& costs, const std::string& w, int cost) {
  auto [it, added] = costs.try_emplace(w, cost);
  if (!added && cost < it->second) it->second = cost;
}

// Every word one edit from w (small letters), with its cost, given to note(word, cost).
template <class Note>
void one_edit(const std::string& w, const Script& script, Note&& note) {
  const std::size_t n = w.size();
  const auto at = [&w](std::size_t i) -> int {
    return i < w.size() ? static_cast<unsigned char>(w[i]) : -1;
  };
  const auto first = [](std::size_t i) { return i == 0 ? kFirstLetter : 0; };
  std::string c;
  for (std::size_t i = 0; i < n; ++i) {
    const auto was = static_cast<unsigned char>(w[i]);
    // Dropped.
    c = w;
    c.erase(i, 1);
    if (!c.empty()) note(c, single_cost(was, i > 0 ? at(i - 1) : -1, at(i + 1), kDrop) + first(i));
    // Replaced.
    c = w;
    for (const unsigned char is : script.letters()) {
      if (is == was) continue;
      c[i] = static_cast<char>(is);
      note(c, script.replace(was, is) + first(i));
    }
    // Swapped with the next.
    if (i + 1 < n && w[i] != w[i + 1]) {
      c = w;
      std::swap(c[i], c[i + 1]);
      note(c, kSwap + first(i));
    }
    // сч for щ and щ for сч.
    if (was == ru(u'с') && at(i + 1) == ru(u'ч')) {
      c = w;
      c.replace(i, 2, 1, static_cast<char>(ru(u'щ')));
      note(c, kConfusion + first(i));
    }
    if (was == ru(u'щ') && n < kMaxLetters) {
      c = w;
      c.replace(i, 1, {static_cast<char>(ru(u'с')), static_cast<char>(ru(u'ч'))});
      note(c, kConfusion + first(i));
    }
  }
  // Added.
  if (n >= kMaxLetters) return;
  for (std::size_t i = 0; i <= n; ++i) {
    c = w;
    c.insert(i, 1, ' ');
    for (const unsigned char is : script.letters()) {
      c[i] = static_cast<char>(is);
      note(c, single_cost(is, i > 0 ? at(i - 1) : -1, at(i), kAdd) + first(i));
    }
  }
}

struct Candidate {
  int cost = 0;
  int edits = 0;
  std::string word;
};

bool operator<(const Candidate& a, const Candidate& b) {
  return std::tie(a.cost, a.edits, a.word) < std::tie(b.cost, b.edits, b.word);
}

std::vector<Candidate> sorted(const Costs& costs, int edits) {
  std::vector<Candidate> out;
  out.reserve(costs.size());
  for (const auto& [word, cost] : costs)
    out.push_back({cost, edits, word});
  std::sort(out.begin(), out.end());
  return out;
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

}  // namespace

std::vector<Text> suggest(const Text& typed, const Verdict& verdict) {
  std::string w;
  for (const unsigned char c : typed) {
    if (c == 0 || c == '\n') break;
    w.push_back(static_cast<char>(c));
  }
  const bool has_cyrillic = std::any_of(w.begin(), w.end(), [](char c) {
    return is_small_cyrillic(lower(static_cast<unsigned char>(c)));
  });
  const bool has_latin = std::any_of(w.begin(), w.end(), [](char c) {
    return is_small_latin(lower(static_cast<unsigned char>(c)));
  });
  if ((!has_cyrillic && !has_latin) || w.size() > kMaxLetters) return {};
  const Script script = has_cyrillic ? Script::cyrillic() : Script::latin();
  const Capitals capitals = capitals_of(w);
  std::transform(w.begin(), w.end(), w.begin(),
                 [](char c) { return static_cast<char>(lower(static_cast<unsigned char>(c))); });

  std::vector<Candidate> found;
  const auto accepted = [&](const Candidate& c) {
    if (!verdict(shaped(c.word, capitals))) return false;
    found.push_back(c);
    return true;
  };

  Costs near;
  one_edit(w, script, [&](const std::string& c, int cost) { note(near, c, cost); });
  near.erase(w);
  const std::vector<Candidate> first = sorted(near, 1);
  for (const Candidate& c : first)
    if (accepted(c) && found.size() == kMaxSuggestions) break;

  if (found.size() < kMaxSuggestions) {
    // Words two edits away, made from the cheapest words one edit away first.
    Costs far;
    for (const Candidate& c : first) {
      one_edit(c.word, script, [&](const std::string& d, int cost) {
        if (far.size() < kMaxSecondEdits || far.contains(d)) note(far, d, c.cost + cost);
      });
      if (far.size() >= kMaxSecondEdits) break;
    }
    far.erase(w);
    for (const auto& [word, cost] : near)
      far.erase(word);
    const std::size_t from_first = found.size();
    for (const Candidate& c : sorted(far, 2)) {
      // The five best are settled once five found words rank above this one.
      const auto better = std::count_if(found.begin(), found.begin() + from_first,
                                        [&c](const Candidate& f) { return f.cost <= c.cost; });
      if (better + (found.size() - from_first) >= kMaxSuggestions) break;
      accepted(c);
    }
    std::sort(found.begin(), found.end());
  }

  std::vector<Text> out;
  for (std::size_t i = 0; i < found.size() && i < kMaxSuggestions; ++i)
    out.push_back(shaped(found[i].word, capitals));
  return out;
}

}  // namespace sc
