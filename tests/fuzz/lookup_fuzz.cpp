// The whole look-up decision over arbitrary "dict.dat" and "spec.dat" bytes and an arbitrary
// word buffer, under both rule sets, against a plain reference: find the word's end the way the
// key loop leaves it, take the root from root extraction run on its own, then go through the
// reference tokens of the dictionary one by one.
//
// Input: the word buffer's field (up to 30 bytes), the field of "spec.dat" (up to 64 KiB), then
// the bytes of "dict.dat".

#include <memory>

#include "analysis/rasbor.h"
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
};

bool delimiter(unsigned char c, const sc::Rules& rules) {
  if (rules.delimiter_as_space) return c == ' ';
  return c == ' ' || c == 10;
}

Expected reference(const sc::Text& slovo, const std::string& spec, const std::string& dict,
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
  sc::TokenFile fs = sc::fuzz::memory_file(spec);
  sc::rasbor(word, static_cast<std::int16_t>(j), fs, rules);
  e.koren = word;

  const std::string root = sc::fuzz::text_of(word);
  const std::string typed = sc::fuzz::text_of(std::span(slovo).first(j));
  for (const std::string& tok : sc::fuzz::reference_tokens(dict)) {
    if (tok[0] == 0) break;         // the scan stops at a token that begins with a zero byte
    if (tok.size() > 29) continue;  // does not fit the 30-byte token buffer: matches nothing
    if (sc::fuzz::reference_equal(root, tok, rules.fold_case) ||
        sc::fuzz::reference_equal(typed, tok, rules.fold_case)) {
      e.found = true;
      break;
    }
  }
  return e;
}

void check_lookup(const sc::Text& slovo, const std::string& spec, const std::string& dict,
                  const sc::Rules& rules) {
  const Expected want = reference(slovo, spec, dict, rules);
  sc::TokenFile fd = sc::fuzz::memory_file(dict);
  sc::TokenFile fs = sc::fuzz::memory_file(spec);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sc::fuzz::Input in(data, size);
  const std::string w = in.field(30);
  const std::string spec = in.field(1 << 16);
  const std::string dict = in.rest();
  sc::Text slovo{};
  for (std::size_t i = 0; i < w.size(); ++i)
    slovo[i] = static_cast<unsigned char>(w[i]);
  check_lookup(slovo, spec, dict, sc::kFullRules);
  check_lookup(slovo, spec, dict, sc::kBasicRules);
  return 0;
}
