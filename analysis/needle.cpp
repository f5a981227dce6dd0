/*
 * Folds a typed text once, so that searches can compare plain bytes without ident.
 */
#include "analysis/needle.h"

#include "analysis/rasbor.h"
#include "analysis/token_bytes.h"

namespace sc {

Needle needle_of(const Text& t, const AnalysisRules& rules) {
  Needle nd;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const unsigned char c = t[i];
    if (c == 0 || c == kLineFeed) {
      nd.n = i;
      return nd;
    }
    // Checked after the terminator, so 29 letters and a line feed still fit.
    if (i == kMaxToken) break;
    const unsigned char f = rules.fold_case ? rud(c) : c;
    // No token holds white space, a 13 or a 26.
    if (white(f) || f == kContentEnd) break;
    nd.b[i] = f;
  }
  return {};
}

}  // namespace sc
