#include "analysis/dictionary_index.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "analysis/needle.h"

namespace sc {

namespace {

constexpr std::size_t kFirstSlots = std::size_t{1} << 16;
// Offsets plus one must fit the lower half of a slot.
constexpr std::size_t kMostText = 0xFFFFFFFEu;

// A 64-bit hash of a short text, eight bytes at a time.
std::uint64_t hash_of(std::span<const unsigned char> t) {
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15u;
  std::uint64_t h = t.size() * kMul;
  for (std::size_t i = 0; i < t.size(); i += 8) {
    std::uint64_t w = 0;
    std::memcpy(&w, t.data() + i, t.size() - i < 8 ? t.size() - i : 8);
    h = (h ^ w) * kMul;
    h ^= h >> 29;
  }
  h *= 0xBF58476D1CE4E5B9u;
  return h ^ (h >> 32);
}

std::uint64_t tag_of(std::uint64_t h) {
  return h & 0xFFFFFFFF00000000u;
}

}  // namespace

DictionaryIndex::DictionaryIndex() : slots_(kFirstSlots, 0) {}

std::optional<DictionaryIndex> DictionaryIndex::build(TokenFile& fd) {
  if (!fd.rewind()) return std::nullopt;
  try {
    DictionaryIndex index;
    for (;;) {
      Text dword{};
      const TokenFile::Read got = fd.read(dword);
      // The end of the content, or a token beginning with a zero byte: the scan stops there.
      if (got == TokenFile::Read::none || dword[0] == 0) break;
      if (got == TokenFile::Read::too_long) continue;
      const void* zero = std::memchr(dword.data(), 0, dword.size());
      const auto n =
          static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - dword.data());
      index.insert(std::span(dword).first(n));
    }
    return index;
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return std::nullopt;
  }
}

std::span<const unsigned char> DictionaryIndex::token_at(std::uint64_t slot) const {
  const std::size_t at = static_cast<std::uint32_t>(slot) - 1;
  return std::span(text_).subspan(at + 1, text_[at]);
}

bool DictionaryIndex::holds(std::span<const unsigned char> token) const {
  const std::uint64_t h = hash_of(token);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    const std::uint64_t slot = slots_[i];
    if (slot == 0) return false;
    if (tag_of(slot) != tag_of(h)) continue;
    const std::span<const unsigned char> t = token_at(slot);
    if (t.size() == token.size() && std::memcmp(t.data(), token.data(), t.size()) == 0) return true;
  }
}

void DictionaryIndex::insert(std::span<const unsigned char> token) {
  if (holds(token)) return;
  if (text_.size() + 1 + token.size() > kMostText) throw std::bad_alloc();
  if (2 * (count_ + 1) > slots_.size()) grow();
  const std::uint64_t h = hash_of(token);
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = h & mask;
  while (slots_[i] != 0)
    i = (i + 1) & mask;
  slots_[i] = tag_of(h) | (text_.size() + 1);
  text_.push_back(static_cast<unsigned char>(token.size()));
  text_.insert(text_.end(), token.begin(), token.end());
  ++count_;
}

void DictionaryIndex::grow() {
  std::vector<std::uint64_t> old(2 * slots_.size(), 0);
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const std::uint64_t slot : old) {
    if (slot == 0) continue;
    std::size_t i = hash_of(token_at(slot)) & mask;
    while (slots_[i] != 0)
      i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

bool DictionaryIndex::contains(const Text& koren, const Text& slovo,
                               const AnalysisRules& rules) const {
  const Needle a = needle_of(koren, rules);
  if (a.n != 0 && holds(a.bytes())) return true;
  const Needle b = needle_of(slovo, rules);
  return b.n != 0 && holds(b.bytes());
}

}  // namespace sc
