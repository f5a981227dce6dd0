// The suggestion engine over arbitrary "dict.dat" and "spec.dat" bytes, with the verdict the
// program gives it (the in-memory index and the loaded affixes), under either rule set. Every word
// it returns is accepted by that verdict and by the word check's rules written again here (the
// reference root extraction and tokens), never the typed word, none twice, at most five, each
// with the typed word's capitals (all its letters, its first, or none); asked again it answers the
// same. A word one edit away (a letter dropped, replaced or added, two neighbours swapped), mostly
// planted in the dictionary, is offered whenever the verdict accepts it, unless five words came
// first, and the verdict on it is the word check's.
//
// Input: a byte of flags (bit 0: the basic rules; bit 1: ask twice; bits 2-4: the edit: none,
// drop, replace, add, swap; bit 5: the edit's word left out of the dictionary, so that only its
// root or the input's tokens can make it found), the edit's place and letter, the typed word's
// field (up to 30 bytes), the field of "spec.dat" (up to 255 bytes), then the bytes of "dict.dat"
// (up to 1024).

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/affix_table.h"
#include "analysis/dictionary_index.h"
#include "analysis/suggest.h"
#include "basic/basic_rules.h"
#include "checker/rules.h"
#include "tests/fuzz/reference_rasbor.h"
#include "tests/fuzz/support.h"

namespace {

using sc::fuzz::Bytes;
using sc::fuzz::check;

constexpr std::size_t kMaxDict = 1024;
// The letters a word of each script is edited with, in CP866.
constexpr std::string_view kCyrillic =
    "\xA0\xA1\xA2\xA3\xA4\xA5\xF1\xA6\xA7\xA8\xA9\xAA\xAB\xAC\xAD\xAE\xAF"
    "\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF";
constexpr std::string_view kLatin = "abcdefghijklmnopqrstuvwxyz";

bool small_cyrillic(unsigned char c) {
  return (c >= 0xA0 && c <= 0xAF) || (c >= 0xE0 && c <= 0xEF) || c == 0xF1;
}
bool capital(unsigned char c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0xF0 || (c >= 'A' && c <= 'Z');
}
unsigned char lower(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : sc::fuzz::reference_fold(c);
}
bool letter(unsigned char c) {
  const unsigned char l = lower(c);
  return small_cyrillic(l) || (l >= 'a' && l <= 'z');
}

std::string lowered(std::string_view w) {
  std::string out(w);
  for (char& c : out)
    c = static_cast<char>(lower(static_cast<unsigned char>(c)));
  return out;
}

// The typed word's capitals: all of at least two letters, the first byte, or none.
enum class Capitals { none, first, all };

Capitals capitals_of(std::string_view w) {
  const auto n = [&w](bool (*is)(unsigned char)) {
    return std::count_if(w.begin(), w.end(),
                         [is](char c) { return is(static_cast<unsigned char>(c)); });
  };
  const auto letters = n(letter);
  if (letters > 1 && n(capital) == letters) return Capitals::all;
  if (!w.empty() && capital(static_cast<unsigned char>(w[0]))) return Capitals::first;
  return Capitals::none;
}

// A small word given the typed word's capitals.
Bytes shaped(std::string_view small, Capitals caps) {
  Bytes b = sc::fuzz::text_bytes(small, 30);
  for (std::size_t i = 0; i < small.size(); ++i) {
    const unsigned char c = b[i];
    if (caps == Capitals::none || (caps == Capitals::first && i > 0)) continue;
    if (c >= 0xA0 && c <= 0xAF) b[i] = static_cast<unsigned char>(c - 0x20);
    if (c >= 0xE0 && c <= 0xEF) b[i] = static_cast<unsigned char>(c - 0x50);
    if (c == 0xF1) b[i] = 0xF0;
    if (c >= 'a' && c <= 'z') b[i] = static_cast<unsigned char>(c - 32);
  }
  return b;
}

// The small word one edit from w that the input plants, or nothing.
std::optional<std::string> planted(std::uint8_t kind, std::uint8_t place, std::uint8_t with,
                                   const std::string& w) {
  const bool cyrillic = std::any_of(
      w.begin(), w.end(), [](char c) { return small_cyrillic(static_cast<unsigned char>(c)); });
  const std::string_view letters = cyrillic ? kCyrillic : kLatin;
  const char l = letters[with % letters.size()];
  const std::size_t n = w.size();
  std::string p = w;
  switch (kind % 5) {
    case 1:
      if (n < 2) return std::nullopt;
      p.erase(place % n, 1);
      return p;
    case 2:
      if (p[place % n] == l) return std::nullopt;
      p[place % n] = l;
      return p;
    case 3:
      if (n >= 29) return std::nullopt;
      p.insert(place % (n + 1), 1, l);
      return p;
    case 4:
      if (n < 2 || p[place % (n - 1)] == p[place % (n - 1) + 1]) return std::nullopt;
      std::swap(p[place % (n - 1)], p[place % (n - 1) + 1]);
      return p;
    default:
      return std::nullopt;
  }
}

// The data files in memory, made once.
struct Files {
  sc::fuzz::MemoryFile dict, affixes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sc::fuzz::Input in(data, size);
  const std::uint8_t flags = in.byte();
  const bool basic = (flags & 1) != 0;
  const std::uint8_t place = in.byte();
  const std::uint8_t with = in.byte();
  const std::string typed_bytes = in.field(30);
  const std::string affix_text = in.field(255);
  std::string dict = in.bytes(kMaxDict);
  const sc::Rules& rules = basic ? sc::kBasicRules : sc::kFullRules;

  sc::Text typed{};
  std::copy(typed_bytes.begin(), typed_bytes.end(), typed.begin());
  // The word as the engine reads it: up to its zero byte or line feed.
  const std::string word = sc::fuzz::text_of(typed);
  const std::string small = lowered(word);
  const bool has_letters = std::any_of(
      word.begin(), word.end(), [](char c) { return letter(static_cast<unsigned char>(c)); });
  const Capitals caps = capitals_of(word);
  std::optional<std::string> plant;
  if (has_letters && word.size() <= 29) plant = planted(flags >> 2 & 7, place, with, small);
  if (plant && (flags & 0x20) == 0) dict = *plant + "\n" + dict;

  static Files files;
  sc::TokenFile& fd = files.dict.load(dict);
  sc::TokenFile& fs = files.affixes.load(affix_text);
  static sc::AffixTable table;
  table = {};
  table.load(fs);
  const std::optional<sc::DictionaryIndex> index = sc::DictionaryIndex::build(fd);
  check(index.has_value(), "the index of a memory file was not built");
  const sc::Verdict verdict = sc::in_memory_verdict(*index, table, rules.analysis);

  static sc::fuzz::ReferenceRasbor affixes;
  static sc::fuzz::ReferenceDictionary dictionary;
  affixes.load(affix_text, basic);
  dictionary.load(dict);
  // The word check's verdict on a word of at most 29 bytes.
  const auto reference = [&](const Bytes& w) {
    Bytes root = w;
    const auto n = static_cast<std::int16_t>(sc::fuzz::text_of(w).size());
    root[static_cast<std::size_t>(n)] = 10;
    affixes.rasbor(root, n);
    return dictionary.holds(affixes, root, w);
  };

  const std::vector<sc::Text> got = sc::suggest(typed, verdict);
  check(got.size() <= sc::kMaxSuggestions, "more than five suggestions");
  check(has_letters || got.empty(), "suggestions for a word without letters");
  for (std::size_t i = 0; i < got.size(); ++i) {
    const sc::Text& s = got[i];
    const std::string text = sc::fuzz::text_of(s);
    check(!text.empty() && text.size() <= 29, "a suggestion empty or without room for its end");
    check(std::all_of(s.begin() + static_cast<std::ptrdiff_t>(text.size()), s.end(),
                      [](unsigned char c) { return c == 0; }),
          "a suggestion not followed by zeros");
    check(verdict(s), "a suggestion the verdict rejects");
    check(reference(s), "a suggestion the word check would not find");
    check(lowered(text) != small, "the typed word offered");
    check(shaped(lowered(text), caps) == s, "a suggestion without the typed word's capitals");
    check(std::find(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(i), s) ==
              got.begin() + static_cast<std::ptrdiff_t>(i),
          "a suggestion offered twice");
  }
  if (plant) {
    const Bytes p = shaped(*plant, caps);
    const bool accepted = verdict(p);
    check(accepted == reference(p), "the verdict differs from the word check's");
    check(!accepted || got.size() == sc::kMaxSuggestions ||
              std::find(got.begin(), got.end(), p) != got.end(),
          "a word one edit away that the verdict accepts is not offered");
  }
  if (flags & 2) check(sc::suggest(typed, verdict) == got, "asked again, another answer");
  return 0;
}
