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
#include <string>
#include <string_view>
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

  // Only the tokens of fd that are among the lines of wanted, which want filled: for every
  // (koren, slovo, rules) that want was given, contains answers as the full index would, and
  // the index holds no more than those tokens. nullopt with errno set as build's.
  static std::optional<DictionaryIndex> build(TokenFile& fd, std::string_view wanted);
  // Appends the texts contains(koren, slovo, rules) looks for to wanted, each ended by a line
  // feed.
  static void want(const Text& koren, const Text& slovo, const AnalysisRules& rules,
                   std::string& wanted);

  // The verdict scan_dictionary would give for (koren, slovo) from the file's start.
  bool contains(const Text& koren, const Text& slovo, const AnalysisRules& rules) const;
  // Some token is exactly these bytes.
  bool holds(std::span<const unsigned char> token) const;

  // Tokens held that can match (a token stored twice counts twice).
  std::size_t size() const { return entries_.size(); }
  // Bytes of memory held.
  std::size_t memory() const;

 private:
  DictionaryIndex() = default;
  // index filled from fd read from its start, with every token or with those wanted holds.
  static std::optional<DictionaryIndex> read(DictionaryIndex index, TokenFile& fd,
                                             const DictionaryIndex* wanted);
  // holds, for the n bytes at p (kSlack readable past them) whose hash is h.
  bool holds(const unsigned char* p, std::size_t n, std::uint64_t h) const;

  // The tokens' bytes as the file holds them, each token followed by white space, with slack
  // after used_ so that a token's last word can be loaded whole.
  std::vector<unsigned char> text_;
  std::size_t used_ = 0;
  // One entry per token: a tag from its hash above its offset in text_, sorted into buckets by
  // the top bits of the hash; bucket b is entries_[start_[b]] up to entries_[start_[b + 1]].
  std::vector<std::uint64_t> entries_;
  std::vector<std::uint32_t> start_;
  unsigned bucket_bits_ = 0;

  friend class IndexBuilder;
  friend std::optional<DictionaryIndex> read_index(DictionaryIndex, TokenFile&,
                                                   const DictionaryIndex*);
};

}  // namespace sc
