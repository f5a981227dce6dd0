// The bytes a stored token must hold to equal a typed text under ident: what the searches that do
// not compare token by token (the buffer sweep, the in-memory index) look for.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "analysis/analysis_rules.h"
#include "analysis/text.h"

namespace sc {

// The longest token that can equal a typed text: a longer one does not fit the token buffer.
inline constexpr std::size_t kMaxToken = kTextSize - 1;

struct Needle {
  std::array<unsigned char, kMaxToken> b{};
  std::size_t n = 0;  // 0: no token can equal the text

  std::span<const unsigned char> bytes() const { return std::span(b).first(n); }
};

// The typed text up to its zero byte or line feed, folded under rules; empty when no token can
// equal it (it is empty, holds white space or a 26, or does not end within 29 bytes).
Needle needle_of(const Text& t, const AnalysisRules& rules);

}  // namespace sc
