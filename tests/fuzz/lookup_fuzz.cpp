// The whole look-up decision over arbitrary "dict.dat" and "affixes.dat" bytes and an arbitrary
// word buffer, under either rule set (the input picks one), against a plain reference: find the
// word's end the way the key loop leaves it, take the root from root extraction run on its own,
// then go through the reference tokens of the dictionary one by one. Then every dictionary scan
// (token by token, and the buffer sweep with each kernel this processor runs) on the file from
// memory, and the one the input picks also on the file in short reads: the same verdict, and the
// stream left just past the token that decided it.
//
// Input: a byte seeding the read lengths and picking the rules (bit 2), the scan on short reads
// (bits 0-1) and a second look-up on the same streams (bit 3), the word buffer's field (up to 30
// bytes), the field of "affixes.dat" (up to 64 KiB), then the bytes of "dict.dat".

#include <memory>

#include "analysis/dictionary_scan.h"
#include "analysis/rasbor.h"
#include "basic/basic_rules.h"
#include "checker/lookup.h"
#include "checker/rules.h"
#include "tests/fuzz/support.h"

namespace {

using sc::fuzz::check;

struct Expected {
  bool looked_up = false;
  std::size_t end = 0;  // the delimiter's position
  bool found = false;
  sc::Text koren{};
  std::vector<std::string> tokens;  // of the dictionary
  std::size_t next = 0;             // the token after the one that ended the scan
};

bool delimiter(unsigned char c, const sc::Rules& rules) {
  if (rules.delimiter_as_space) return c == ' ';
  return c == ' ' || c == 10;
}

Expected reference(const sc::Text& slovo, sc::TokenFile& fs, const std::vector<std::string>& tokens,
                   const sc::Rules& rules) {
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
  sc::rasbor(word, static_cast<std::int16_t>(j), fs, rules.analysis);
  e.koren = word;

  const std::string root = sc::fuzz::text_of(word);
  const std::string typed = sc::fuzz::text_of(std::span(slovo).first(j));
  e.tokens = tokens;
  e.next = e.tokens.size();
  for (std::size_t k = 0; k < e.tokens.size(); ++k) {
    const std::string& tok = e.tokens[k];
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
    const sc::Lookup got = sc::lookup(*s, fd, fs, rules);
    check(got.looked_up == want.looked_up, "looked_up differs from the reference");
    check(got.fd_errno == 0 && got.fs_errno == 0, "rewind of a memory file reported failure");
    if (!want.looked_up) {
      check(*s == slovo, "slovo changed although nothing was looked up");
      check(!got.found, "found without a look-up");
      continue;
    }
    sc::Text after = slovo;
    after[want.end] = 0;
    check(*s == after, "slovo changed other than its delimiter");
    check(got.koren == want.koren, "root differs from root extraction's");
    check(got.found == want.found, "found differs from the token-by-token reference");
  }
}

// The tokens left in fd against the reference's from want.next on.
void check_rest(sc::TokenFile& fd, const Expected& want) {
  for (std::size_t k = want.next;; ++k) {
    sc::Text dword{};
    const sc::TokenFile::Read got = fd.read(dword);
    if (got == sc::TokenFile::Read::none) {
      check(k == want.tokens.size(), "the scan left the stream short of the reference's end");
      return;
    }
    check(k < want.tokens.size(), "a token past the reference's last one after the scan");
    const std::string& tok = want.tokens[k];
    const std::string kept(reinterpret_cast<const char*>(dword.data()),
                           std::min<std::size_t>(tok.size(), 29));
    check(kept == tok.substr(0, 29), "the scan left the stream elsewhere than after its token");
  }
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

// Every scan on the dictionary from memory; the one that split picks (when this processor runs
// it) also on the dictionary in short reads, whose lengths seed draws. One split scan per input
// keeps an input to a few dozen reads of a socket; across inputs every scan gets them.
void check_scans(const sc::Text& slovo, const Expected& want, sc::TokenFile& fd,
                 const std::string& dict, const sc::Rules& rules, std::size_t split,
                 std::uint8_t seed) {
  if (!want.looked_up) return;
  sc::Text typed = slovo;
  typed[want.end] = 0;
  std::vector<Scan> scans = {Scan::plain, Scan::portable};
#if defined(__SSE2__)
  scans.push_back(Scan::sse2);
  if (sc::best_scan_kernel() == sc::ScanKernel::avx2) scans.push_back(Scan::avx2);
#endif
  for (std::size_t k = 0; k < scans.size(); ++k) {
    check(fd.rewind(), "rewind of a memory file failed");
    check(run_scan(scans[k], want.koren, typed, fd, rules) == want.found,
          "a scan's verdict differs from the reference");
    check_rest(fd, want);
    if (k == split && dict.size() <= sc::fuzz::kMaxSplit) {
      static sc::fuzz::SplitFile split_file;
      sc::TokenFile& f = split_file.load(dict, seed);
      check(run_scan(scans[k], want.koren, typed, f, rules) == want.found,
            "a scan's verdict on short reads differs from the reference");
      check_rest(f, want);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sc::fuzz::Input in(data, size);
  const std::uint8_t seed = in.byte();
  const std::string w = in.field(30);
  const std::string affixes = in.field(1 << 16);
  const std::string dict = in.rest();
  sc::Text slovo{};
  for (std::size_t i = 0; i < w.size(); ++i)
    slovo[i] = static_cast<unsigned char>(w[i]);
  static sc::fuzz::MemoryFile dict_file;
  static sc::fuzz::MemoryFile affix_file;
  sc::TokenFile& fd = dict_file.load(dict);
  sc::TokenFile& fs = affix_file.load(affixes);
  const std::vector<std::string> tokens = sc::fuzz::reference_tokens(dict);
  // The rule set, and the scan that also runs on short reads.
  const sc::Rules& rules = seed & 4 ? sc::kBasicRules : sc::kFullRules;
  const Expected want = reference(slovo, fs, tokens, rules);
  check_lookup(slovo, want, fd, fs, rules, (seed & 8) != 0);
  check_scans(slovo, want, fd, dict, rules, seed % 4, seed);
  return 0;
}
