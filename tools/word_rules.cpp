// Prints the checker's word rules that the dictionary builder needs, as shell assignments the
// build puts into it: the keys that end a word other than blanks and control characters (which
// the builder refuses in a word anyway), and the folding of capitals as two tr sets in octal.
// So the builder refuses and folds exactly as spellcheck reads typed text.
#include <cstdio>
#include <string>

#include "analysis/rasbor.h"
#include "checker/rules.h"

namespace {

std::string octal(unsigned char c) {
  char out[5];
  std::snprintf(out, sizeof out, "\\%03o", c);
  return out;
}

}  // namespace

int main() {
  std::string delimiters, from, to;
  for (const char d : sc::kFullRules.delimiters) {
    const auto c = static_cast<unsigned char>(d);
    if (c > ' ' && c != 0x7F) delimiters += octal(c);
  }
  for (int i = 0; i < 256; ++i) {
    const auto c = static_cast<unsigned char>(i);
    const unsigned char folded = sc::kFullRules.analysis.fold_case ? sc::rud(c) : c;
    if (folded == c) continue;
    from += octal(c);
    to += octal(folded);
  }
  std::printf("delimiters=$'%s'\nfold_from='%s'\nfold_to='%s'\n", delimiters.c_str(), from.c_str(),
              to.c_str());
  return 0;
}
