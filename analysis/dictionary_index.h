// The tokens of "dict.dat" held in memory, read once by the token reader, so that a whole text can
// be checked without a pass over the file for every word. Its verdicts are those of the scan from
// the file's start: the tokens before the first one beginning with a zero byte, each of at most
// 29 bytes (a longer one matches nothing), compared unchanged with the typed side folded as the
// rules say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "analysis/analysis_rules.h"
#include "analysis/text.h"
#include "analysis/token_file.h"

namespace sc {

class DictionaryIndex {
 public:
  // Reads fd from its start with the token reader, as a scan from the start would see it.
  // nullopt with errno set when fd cannot be rewound or memory runs out.
  static std::optional<DictionaryIndex> build(TokenFile& fd);

  // The verdict scan_dictionary would give for (koren, slovo) from the file's start.
  bool contains(const Text& koren, const Text& slovo, const AnalysisRules& rules) const;
  // Some token is exactly these bytes.
  bool holds(std::span<const unsigned char> token) const;

  // Distinct tokens held.
  std::size_t size() const { return count_; }

 private:
  DictionaryIndex();
  // May throw std::bad_alloc; build catches it.
  void insert(std::span<const unsigned char> token);
  void grow();
  std::span<const unsigned char> token_at(std::uint64_t slot) const;

  // Each token as its length byte, then its bytes.
  std::vector<unsigned char> text_;
  // Open addressing, a power of two long, at most half full. 0 is an empty slot; otherwise the
  // upper half of the token's hash above its offset in text_ plus one.
  std::vector<std::uint64_t> slots_;
  std::size_t count_ = 0;
};

}  // namespace sc
