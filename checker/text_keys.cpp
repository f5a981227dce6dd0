/*
 * Turns a text in memory into the key bytes a terminal would send for it, each with a line and
 * column. next() empties the decoder before feed_one() takes another character, so a key carries
 * the position of the character fed last. Plain characters bypass the decoder while it holds
 * nothing back, and at the end of the text it is told to finish once.
 */
#include "checker/text_keys.h"

#include <span>

#include "console/cp866.h"
#include "console/dos_keys.h"

namespace sc {

namespace {

constexpr unsigned char kSpace = 32;
constexpr unsigned char kDel = 127;

// The bytes of the UTF-8 character that begins with lead: its continuation bytes count with it.
std::size_t utf8_length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  // The lead byte says how many bytes to expect, but only continuation bytes present are taken: E2
  // 80 before "a" counts as 2. A stray continuation byte counts as 1.
  const std::size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  std::size_t n = 1;
  while (n < want && at + n < text.size() &&
         (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80)
    ++n;
  return n;
}

}  // namespace

TextKeys::TextKeys(std::string_view text, const Charset& charset, std::uint32_t line,
                   std::uint32_t column)
    : text_(text), utf8_(!charset.single_byte()), line_(line), column_(column) {
  if (charset.single_byte()) decoder_.use_single_byte(charset.upper_half());
}

std::size_t TextKeys::length(bool& line_break) const {
  const auto c = static_cast<unsigned char>(text_[at_]);
  line_break = c == dos::kEnter || c == dos::kLineFeed;
  // CR LF is one break of two bytes, so it gives one Enter and one new line. Needs at_ short of
  // the end.
  if (c == dos::kEnter && at_ + 1 < text_.size() &&
      static_cast<unsigned char>(text_[at_ + 1]) == dos::kLineFeed)
    return 2;
  return utf8_ && c >= 0x80 ? utf8_length(text_, at_) : 1;
}

void TextKeys::skip(std::size_t to) {
  while (at_ < to && at_ < text_.size()) {
    bool line_break = false;
    at_ += length(line_break);
    if (line_break) {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
  }
}

// False only at the end of the text. True may still mean no key: controls and DEL are stepped
// over, though they take up a column.
bool TextKeys::feed_one() {
  if (at_ == text_.size()) return false;
  // Noted before skip() moves on, so it is where the character begins.
  here_.line = line_;
  here_.column = column_;
  const auto c = static_cast<unsigned char>(text_[at_]);
  bool line_break = false;
  const std::size_t n = length(line_break);
  if (line_break) {
    const unsigned char enter = dos::kEnter;
    decoder_.feed(std::span(&enter, 1), 0);
  } else if (c == dos::kTab) {
    const unsigned char space = kSpace;
    // Unless the decoder is settled, a direct key could overtake one still pending in it.
    decoder_.feed(std::span(&space, 1), 0);
  } else if (const int quick = settled_ ? direct_key(n) : -1; quick >= 0) {
    here_.byte = static_cast<unsigned char>(quick);
    quick_ = true;
  } else if (c >= kSpace && c != kDel) {
    decoder_.feed(std::span(reinterpret_cast<const unsigned char*>(text_.data()) + at_, n), 0);
    fed_ = true;
  }
  skip(at_ + n);
  return true;
}

int TextKeys::direct_key(std::size_t n) const {
  const auto c = static_cast<unsigned char>(text_[at_]);
  if (c >= kSpace && c < kDel) return c;
  // A whole two-byte UTF-8 character, of the Cyrillic letters.
  if (!utf8_ || n != 2 || (c != 0xD0 && c != 0xD1)) return -1;
  // D0 96 gives 0x10 << 6 | 0x16 = 0x416, "Ж", which is 0x86 in CP866. A character outside the
  // range, or without a CP866 byte, yields -1 and goes through the decoder.
  const char32_t cp =
      (char32_t{c} & 0x1F) << 6 | (static_cast<unsigned char>(text_[at_ + 1]) & 0x3F);
  if (cp < 0x401 || cp > 0x451) return -1;
  return cp866_byte(cp);
}

std::optional<TextKey> TextKeys::next() {
  for (;;) {
    if (quick_) {
      quick_ = false;
      return here_;
    }
    while (const std::optional<KeyDecoder::Event> e = decoder_.next(0)) {
      if (e->kind != KeyDecoder::Event::Kind::key) continue;
      TextKey key = here_;
      key.byte = e->byte;
      return key;
    }
    // The decoder has handed out all it decided; with nothing of a character left pending in it,
    // the next plain character may skip it.
    if (fed_) {
      settled_ = decoder_.timeout_ms(0) < 0;
      fed_ = false;
    }
    if (feed_one()) continue;
    if (finished_) return std::nullopt;
    // Finishing may release more keys, so the loop goes round again; finished_ ends it once those
    // are handed out.
    decoder_.finish();
    finished_ = true;
  }
}

}  // namespace sc
