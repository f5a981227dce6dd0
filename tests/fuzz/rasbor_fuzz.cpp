// The affix table and root extraction over arbitrary "affixes.dat" bytes and words, under either
// rule set (the input picks one). The table must hold the reference tokens, cut to its rows; the
// root must be a piece of the word, never longer than it, followed by nothing but its terminator
// and zeros, and, for a word built as the word check builds it, equal to the root of the
// reference root extraction (reference_rasbor.h, shared with the whole checker's target) in all
// 30 bytes; when the input asks, reloading from wherever the stream stands must give the same
// root. The file is read as a regular file served from memory (read() and lseek() wrapped), so
// that its loads (up to three an input) cost no system call.
//
// Input: a byte of flags, the word's field, then the bytes of "affixes.dat". Flags bit 0: the word
// is taken as 30 raw bytes instead of letters and a line feed, as no caller builds it; bit 1: the
// basic rules instead of the full ones; bit 2: the root is extracted a second time.

#include <memory>

#include "analysis/affix_table.h"
#include "analysis/rasbor.h"
#include "basic/basic_rules.h"
#include "checker/rules.h"
#include "tests/fuzz/memory_stream.h"
#include "tests/fuzz/reference_rasbor.h"
#include "tests/fuzz/support.h"

namespace {

using sc::fuzz::check;

// The table loaded from the start of affixes against the reference tokens.
void check_table(std::string_view affixes, sc::TokenFile& fs) {
  static sc::fuzz::ReferenceTokens reference;
  const std::span<const std::string_view> tokens = reference.of(affixes);
  // On the heap, so that a step outside is caught; allocated once, fresh for every input.
  static const auto table = std::make_unique<sc::AffixTable>();
  *table = sc::AffixTable{};
  table->load(fs);
  std::size_t rows = 0;
  while (rows < tokens.size() && rows < 80) {
    if (tokens[rows++][0] == '*') break;
  }
  check(table->size() == static_cast<std::int16_t>(rows), "row count differs from the reference");
  for (std::int16_t n = 0; n < table->size(); ++n) {
    const std::string_view tok = tokens[static_cast<std::size_t>(n)];
    const sc::AffixRow& row = table->row(n);
    const std::size_t kept = std::min<std::size_t>(tok.size(), 9);
    check(table->overlong(n) == (tok.size() > 9), "overlong flag differs from the token's length");
    check(std::string_view(reinterpret_cast<const char*>(row.data()), kept) == tok.substr(0, kept),
          "row bytes differ from the token");
    for (std::size_t i = kept; i < row.size(); ++i)
      check(row[i] == 0, "row not zero after its text");
  }
  for (const sc::RowRange r : {table->prefixes(), table->suffixes(), table->endings()}) {
    check(r.first >= 0 && r.last <= table->size(), "row range off the table");
  }
}

void check_root(const sc::Text& word, std::int16_t length, bool raw, bool again, sc::TokenFile& fs,
                const sc::Rules& rules, std::string_view affixes, bool basic) {
  // On the heap and exactly 30 bytes, so that a step outside is caught; allocated once.
  static const auto koren = std::make_unique<sc::Text>();
  *koren = word;
  check(sc::rasbor(*koren, length, fs, rules.analysis), "rewind of a memory file reported failure");

  if (!raw) {
    static sc::fuzz::ReferenceRasbor reference;
    reference.load(affixes, basic);
    sc::fuzz::Bytes want = word;
    reference.rasbor(want, length);
    check(*koren == want, "root differs from the reference's");
  }

  const std::string root = sc::fuzz::text_of(*koren);
  // A raw word is analysed up to its line feed, zero bytes and all.
  check(root.size() <= (raw ? static_cast<std::size_t>(length) : sc::fuzz::text_of(word).size()),
        "root longer than the word");
  const std::string whole(reinterpret_cast<const char*>(word.data()), word.size());
  check(whole.find(root) != std::string::npos, "root is not a piece of the word");
  if (!raw) {
    for (std::size_t i = root.size() + 1; i < koren->size(); ++i)
      check((*koren)[i] == 0, "bytes after the root's terminator are not zero");
  }

  // Again, with the stream left where the first call's load stopped: the table is reloaded from
  // the start.
  if (!again) return;
  static const auto second = std::make_unique<sc::Text>();
  *second = word;
  check(sc::rasbor(*second, length, fs, rules.analysis), "second rewind reported failure");
  check(*second == *koren, "a second extraction on the same stream differs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sc::fuzz::Input in(data, size);
  const std::uint8_t flags = in.byte();
  const std::string letters = in.field(255);
  const std::string_view affixes = in.rest_view();

  sc::Text word{};
  std::int16_t length = 0;
  if (flags & 1) {
    for (std::size_t i = 0; i < word.size() && i < letters.size(); ++i)
      word[i] = static_cast<unsigned char>(letters[i]);
    while (length < 30 && word[static_cast<std::size_t>(length)] != 10)
      ++length;
  } else {
    // As the word check builds it: up to 29 letters (no zero byte, no line feed), a line feed,
    // zeros.
    for (const char c : letters) {
      if (length == 29) break;
      if (c == 0 || c == 10) continue;
      word[static_cast<std::size_t>(length++)] = static_cast<unsigned char>(c);
    }
    word[static_cast<std::size_t>(length)] = 10;
  }

  static sc::fuzz::MemoryStreamFile file;
  sc::TokenFile& fs = file.load_file(affixes);
  check_table(affixes, fs);
  const bool raw = (flags & 1) != 0;
  const bool basic = (flags & 2) != 0;
  check_root(word, length, raw, (flags & 4) != 0, fs, basic ? sc::kBasicRules : sc::kFullRules,
             affixes, basic);
  return 0;
}
