// The whole look-up decision over arbitrary "dict.dat" and "affixes.dat" bytes and an arbitrary
// word buffer, under either rule set (the input picks one), against a plain reference: find the
// word's end the way the key loop leaves it, take the root from root extraction run on its own
// (kept for the next input with the same word and affixes), then go through the reference tokens
// of the dictionary one by one. Then the dictionary scan the input picks (token by token, or the
// buffer sweep with one of the kernels) on the file from memory or on the file in short reads:
// the same verdict, and the stream left just past the token that decided it. One scan per input
// keeps an input to a few passes over each file; across inputs every scan gets every check.
//
// Input: a byte seeding the read lengths and picking the scan (bits 0-1: token by token, the
// portable, SSE2 or AVX2 kernel; a kernel this processor does not run gives way to the fastest
// one it does), the rules (bit 2), a second look-up on the same streams (bit 3) and the scan on
// short reads instead of from memory (bit 4; a dictionary over 8 KiB is read from memory), the
// word buffer's field (up to 30 bytes), the field of "affixes.dat" (up to 64 KiB), then the bytes
// of "dict.dat".

#include <algorithm>
#include <memory>
#include <span>

#include "analysis/dictionary_scan.h"
#include "analysis/rasbor.h"
#include "basic/basic_rules.h"
#include "checker/lookup.h"
#include "checker/rules.h"
#include "console/virtual_console.h"
#include "tests/fuzz/support.h"

namespace {

using sc::fuzz::check;

struct Expected {
  bool looked_up = false;
  std::size_t end = 0;  // the delimiter's position
  bool found = false;   // by the dictionary scan
  bool number = false;  // the root or the whole word is a number: found without a scan
  sc::Text koren{};
  std::span<const std::string_view> tokens;  // of the dictionary
  std::size_t next = 0;                      // the token after the one that ended the scan
};

bool delimiter(unsigned char c, const sc::Rules& rules) {
  if (rules.delimiter_as_space) return c == ' ';
  return c == ' ' || c == 10;
}

// Root extraction run on its own, its last result kept: about half of the inputs differ from the
// one before only in the dictionary, and the root depends only on the affixes' bytes, the word
// and the rules.
struct Root {
  const sc::Rules* rules = nullptr;
  std::string affixes;
  sc::Text word{};
  std::int16_t length = -1;
  sc::Text koren{};

  const sc::Text& of(const sc::Text& w, std::int16_t l, std::string_view a, sc::TokenFile& fs,
                     const sc::Rules& r) {
    if (&r == rules && l == length && w == word && a == affixes) return koren;
    rules = &r;
    affixes.assign(a);
    word = w;
    length = l;
    koren = w;
    check(sc::rasbor(koren, l, fs, r.analysis), "rewind of a memory file failed");
    return koren;
  }
};

Expected reference(const sc::Text& slovo, sc::TokenFile& fs, std::string_view affixes,
                   std::string_view dict, const sc::Rules& rules) {
  Expected e;
  std::size_t j = 0;
  for (; j < slovo.size(); ++j) {
    if (delimiter(slovo[j], rules)) break;
    if (slovo[j] == 0 || slovo[j] == 10) return e;
  }
  if (j == slovo.size()) return e;
  e.looked_up = true;
  e.end = j;
  sc::Text word{};
  for (std::size_t i = 0; i < j; ++i)
    word[i] = slovo[i];
  word[j] = 10;
  static Root root_of;
  word = root_of.of(word, static_cast<std::int16_t>(j), affixes, fs, rules);
  e.koren = word;

  const std::string root = sc::fuzz::text_of(word);
  const std::string typed = sc::fuzz::text_of(std::span(slovo).first(j));
  e.number = sc::fuzz::reference_number(root) || sc::fuzz::reference_number(typed);
  static sc::fuzz::ReferenceTokens dict_tokens;
  e.tokens = dict_tokens.of(dict);
  e.next = e.tokens.size();
  for (std::size_t k = 0; k < e.tokens.size(); ++k) {
    const std::string_view tok = e.tokens[k];
    if (tok[0] == 0) {  // the scan stops at a token that begins with a zero byte
      e.next = k + 1;
      break;
    }
    if (tok.size() > 29) continue;  // does not fit the 30-byte token buffer: matches nothing
    if (sc::fuzz::reference_equal(root, tok, rules.analysis.fold_case) ||
        sc::fuzz::reference_equal(typed, tok, rules.analysis.fold_case)) {
      e.found = true;
      e.next = k + 1;
      break;
    }
  }
  return e;
}

void check_lookup(const sc::Text& slovo, const Expected& want, sc::TokenFile& fd, sc::TokenFile& fs,
                  const sc::Rules& rules, bool twice) {
  // With twice, again on the same streams: each look-up rewinds both.
  for (int pass = 0; pass < (twice ? 2 : 1); ++pass) {
    auto s = std::make_unique<sc::Text>(slovo);
    static sc::VirtualConsole report;
    const sc::Lookup got = sc::lookup(*s, fd, fs, rules, &report);
    check(got.looked_up == want.looked_up, "looked_up differs from the reference");
    check(report.stderr_bytes().empty(), "rewind of a memory file reported failure");
    if (!want.looked_up) {
      check(*s == slovo, "slovo changed although nothing was looked up");
      check(!got.found, "found without a look-up");
      continue;
    }
    sc::Text after = slovo;
    after[want.end] = 0;
    check(*s == after, "slovo changed other than its delimiter");
    check(got.koren == want.koren, "root differs from root extraction's");
    check(got.found == (want.found || want.number),
          "found differs from the token-by-token reference");
  }
}

// The tokens left in fd against the reference's from want.next on. The bytes left are taken a
// buffer at a time and split by the reference: reading them token by token is the plain scan's
// and the token reader target's work, and here cost more than the scan itself.
void check_rest(sc::TokenFile& fd, const Expected& want) {
  std::string left;
  for (std::span<const unsigned char> c = fd.chunk(); !c.empty(); c = fd.chunk()) {
    left.append(reinterpret_cast<const char*>(c.data()), c.size());
    fd.consume(c.size());
  }
  static sc::fuzz::ReferenceTokens left_tokens;
  const std::span<const std::string_view> rest = left_tokens.of(left);
  check(rest.size() >= want.tokens.size() - want.next,
        "the scan left the stream short of the reference's end");
  check(rest.size() <= want.tokens.size() - want.next,
        "a token past the reference's last one after the scan");
  check(std::equal(rest.begin(), rest.end(), want.tokens.begin() + static_cast<long>(want.next)),
        "the scan left the stream elsewhere than after its token");
}

enum class Scan { plain, portable, sse2, avx2 };

bool run_scan(Scan scan, const sc::Text& koren, const sc::Text& slovo, sc::TokenFile& fd,
              const sc::Rules& rules) {
  switch (scan) {
    case Scan::plain:
      return sc::plain_scan_dictionary(koren, slovo, fd, rules.analysis);
    case Scan::portable:
      return sc::fast_scan_dictionary(koren, slovo, fd, rules.analysis, sc::ScanKernel::portable);
    case Scan::sse2:
      return sc::fast_scan_dictionary(koren, slovo, fd, rules.analysis, sc::ScanKernel::sse2);
    case Scan::avx2:
      return sc::fast_scan_dictionary(koren, slovo, fd, rules.analysis, sc::ScanKernel::avx2);
  }
  return false;
}

// The scan named, on the dictionary from memory or, with split and when it is short enough, in
// short reads whose lengths seed draws.
void check_scan(const sc::Text& slovo, const Expected& want, sc::TokenFile& fd,
                std::string_view dict, const sc::Rules& rules, Scan scan, bool split,
                std::uint8_t seed) {
  if (!want.looked_up) return;
#if defined(__SSE2__)
  if (scan == Scan::avx2 && sc::best_scan_kernel() != sc::ScanKernel::avx2) scan = Scan::sse2;
#else
  if (scan == Scan::sse2 || scan == Scan::avx2) scan = Scan::portable;
#endif
  sc::Text typed = slovo;
  typed[want.end] = 0;
  if (split && dict.size() <= sc::fuzz::kMaxSplit) {
    static sc::fuzz::SplitFile split_file;
    sc::TokenFile& f = split_file.load(dict, seed);
    check(run_scan(scan, want.koren, typed, f, rules) == want.found,
          "a scan's verdict on short reads differs from the reference");
    check_rest(f, want);
    return;
  }
  check(fd.rewind(), "rewind of a memory file failed");
  check(run_scan(scan, want.koren, typed, fd, rules) == want.found,
        "a scan's verdict differs from the reference");
  check_rest(fd, want);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sc::fuzz::Input in(data, size);
  const std::uint8_t seed = in.byte();
  const std::string w = in.field(30);
  const std::string affixes = in.field(1 << 16);
  const std::string_view dict = in.rest_view();
  sc::Text slovo{};
  for (std::size_t i = 0; i < w.size(); ++i)
    slovo[i] = static_cast<unsigned char>(w[i]);
  static sc::fuzz::MemoryFile dict_file;
  static sc::fuzz::MemoryFile affix_file;
  sc::TokenFile& fd = dict_file.load(dict);
  sc::TokenFile& fs = affix_file.load(affixes);
  const sc::Rules& rules = seed & 4 ? sc::kBasicRules : sc::kFullRules;
  const Expected want = reference(slovo, fs, affixes, dict, rules);
  check_lookup(slovo, want, fd, fs, rules, (seed & 8) != 0);
  check_scan(slovo, want, fd, dict, rules, static_cast<Scan>(seed % 4), (seed & 16) != 0, seed);
  return 0;
}
