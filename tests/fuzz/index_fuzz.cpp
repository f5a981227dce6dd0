// The in-memory index of a dictionary over arbitrary "dict.dat" bytes, against the dictionary
// scan from the file's start: for two typed texts from the input, and for each token of the
// reference cut or grown by a byte, the verdict of contains equals scan_dictionary's, under either
// rule set. Every reference token the scan can match is held; the index of only the wanted texts
// gives the same verdicts and holds no more tokens than the whole one.
//
// Input: a byte of flags (bit 0: the basic rules; bit 1: also the index of wanted texts), the
// fields of koren and slovo (up to 30 bytes each), then the bytes of "dict.dat".

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/dictionary_index.h"
#include "analysis/dictionary_scan.h"
#include "basic/basic_rules.h"
#include "checker/rules.h"
#include "tests/fuzz/support.h"

namespace {

using sc::fuzz::check;

// A typed text of at most 30 bytes, ended by end when there is room.
sc::Text text_of(std::string_view bytes, unsigned char end) {
  sc::Text t{};
  const std::size_t n = std::min(bytes.size(), t.size());
  std::copy_n(bytes.begin(), n, t.begin());
  if (n < t.size()) t[n] = end;
  return t;
}

struct Pair {
  sc::Text koren, slovo;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sc::fuzz::Input in(data, size);
  const std::uint8_t flags = in.byte();
  const sc::Rules& rules = flags & 1 ? sc::kBasicRules : sc::kFullRules;
  const std::string koren = in.field(30);
  const std::string slovo = in.field(30);
  const std::string_view dict = in.rest_view();
  static sc::fuzz::MemoryFile dict_file;
  sc::TokenFile& fd = dict_file.load(dict);

  const std::optional<sc::DictionaryIndex> index = sc::DictionaryIndex::build(fd);
  check(index.has_value(), "the index of a memory file was not built");

  // The input's texts, then a few taken from the reference's tokens, cut by one byte, grown by
  // one, with a small letter made capital: those the index and the scan must tell apart.
  static sc::fuzz::ReferenceTokens reference;
  const std::span<const std::string_view> tokens = reference.of(dict);
  std::vector<Pair> pairs{{text_of(koren, '\n'), text_of(slovo, 0)}};
  for (std::size_t k = 0; k < tokens.size() && k < 8; ++k) {
    const std::string_view tok = tokens[k];
    if (tok[0] == 0) break;  // the scan ends there
    if (tok.size() <= 29) {
      check(index->holds({reinterpret_cast<const unsigned char*>(tok.data()), tok.size()}),
            "a token the scan matches is not held");
    }
    std::string capital(tok);
    for (char& c : capital) {
      if (c >= '\xA0' && c <= '\xAF') {
        c = static_cast<char>(c - 0x20);
        break;
      }
    }
    pairs.push_back({text_of(tok.substr(0, tok.size() - 1), '\n'), text_of(capital, 0)});
    pairs.push_back({text_of(std::string(tok) + slovo.substr(0, 1), '\n'), text_of(tok, 0)});
  }

  std::string wanted;
  for (const Pair& p : pairs) {
    check(fd.rewind(), "rewind of a memory file failed");
    const bool want = sc::scan_dictionary(p.koren, p.slovo, fd, rules.analysis);
    check(index->contains(p.koren, p.slovo, rules.analysis) == want,
          "the index's verdict differs from the scan's");
    sc::DictionaryIndex::want(p.koren, p.slovo, rules.analysis, wanted);
  }
  if ((flags & 2) == 0) return 0;
  const std::optional<sc::DictionaryIndex> some = sc::DictionaryIndex::build(fd, wanted);
  check(some.has_value(), "the index of wanted texts was not built");
  check(some->size() <= index->size(), "the index of wanted texts holds more than the whole");
  for (const Pair& p : pairs) {
    check(some->contains(p.koren, p.slovo, rules.analysis) ==
              index->contains(p.koren, p.slovo, rules.analysis),
          "the index of wanted texts differs from the whole index");
  }
  return 0;
}
