// The whole look-up decision over arbitrary "dict.dat" and "affixes.dat" bytes and an arbitrary
// word buffer, under both rule sets, against a plain reference: find the word's end the way the
// key loop leaves it, take the root from root extraction run on its own, then go through the
// reference tokens of the dictionary one by one. Then every dictionary scan (token by token, and
// the buffer sweep with each kernel this processor runs) on the file from memory and on the file
// in short reads: the same verdict, and the stream left just past the token that decided it.
//
// Input: a byte seeding the read lengths, the word buffer's field (up to 30 bytes), the field of
// "affixes.dat" (up to 64 KiB), then the bytes of "dict.dat".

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

Expected reference(const sc::Text& slovo, const std::string& affixes, const std::string& dict,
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
  sc::TokenFile fs = sc::fuzz::memory_file(affixes);
  sc::rasbor(word, static_cast<std::int16_t>(j), fs, rules.analysis);
  e.koren = word;

  const std::string root = sc::fuzz::text_of(word);
  const std::string typed = sc::fuzz::text_of(std::span(slovo).first(j));
  e.tokens = sc::fuzz::reference_tokens(dict);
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

void check_lookup(const sc::Text& slovo, const std::string& affixes, const std::string& dict,
                  const sc::Rules& rules) {
  const Expected want = reference(slovo, affixes, dict, rules);
  sc::TokenFile fd = sc::fuzz::memory_file(dict);
  sc::TokenFile fs = sc::fuzz::memory_file(affixes);
  // Twice on the same streams: each look-up rewinds both.
  for (int pass = 0; pass < 2; ++pass) {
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

void check_scans(const sc::Text& slovo, const std::string& affixes, const std::string& dict,
                 const sc::Rules& rules, std::uint8_t seed) {
  const Expected want = reference(slovo, affixes, dict, rules);
  if (!want.looked_up) return;
  sc::Text typed = slovo;
  typed[want.end] = 0;
  std::vector<Scan> scans = {Scan::plain, Scan::portable};
#if defined(__SSE2__)
  scans.push_back(Scan::sse2);
  if (sc::best_scan_kernel() == sc::ScanKernel::avx2) scans.push_back(Scan::avx2);
#endif
  for (const Scan scan : scans) {
    sc::TokenFile fd = sc::fuzz::memory_file(dict);
    check(run_scan(scan, want.koren, typed, fd, rules) == want.found,
          "a scan's verdict differs from the reference");
    check_rest(fd, want);
    if (dict.size() <= sc::fuzz::kMaxSplit) {
      sc::TokenFile split = sc::fuzz::split_file(dict, seed);
      check(run_scan(scan, want.koren, typed, split, rules) == want.found,
            "a scan's verdict on short reads differs from the reference");
      check_rest(split, want);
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
  for (const sc::Rules* rules : {&sc::kFullRules, &sc::kBasicRules}) {
    check_lookup(slovo, affixes, dict, *rules);
    check_scans(slovo, affixes, dict, *rules, seed);
  }
  return 0;
}
