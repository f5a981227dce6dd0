#include "checker/text_keys.h"

#include <span>

namespace sc {

namespace {

constexpr unsigned char kTab = 9;
constexpr unsigned char kLineFeed = 10;
constexpr unsigned char kEnter = 13;
constexpr unsigned char kSpace = 32;
constexpr unsigned char kDel = 127;

// The bytes of the UTF-8 character that begins with lead: its continuation bytes count with it.
std::size_t utf8_length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  std::size_t n = 1;
  while (n < want && at + n < text.size() &&
         (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80)
    ++n;
  return n;
}

}  // namespace

TextKeys::TextKeys(std::string_view text, const Charset& charset)
    : text_(text), utf8_(!charset.single_byte()) {
  if (charset.single_byte()) decoder_.use_single_byte(charset.upper_half());
}

bool TextKeys::feed_one() {
  if (at_ == text_.size()) return false;
  here_.line = line_;
  here_.column = column_;
  const auto c = static_cast<unsigned char>(text_[at_]);
  if (c == kEnter || c == kLineFeed) {
    const unsigned char enter = kEnter;
    decoder_.feed(std::span(&enter, 1), 0);
    at_ += c == kEnter && at_ + 1 < text_.size() && text_[at_ + 1] == '\n' ? 2 : 1;
    ++line_;
    column_ = 1;
    return true;
  }
  const std::size_t n = utf8_ && c >= 0x80 ? utf8_length(text_, at_) : 1;
  if (c == kTab) {
    const unsigned char space = kSpace;
    decoder_.feed(std::span(&space, 1), 0);
  } else if (c >= kSpace && c != kDel) {
    decoder_.feed(std::span(reinterpret_cast<const unsigned char*>(text_.data()) + at_, n), 0);
  }
  at_ += n;
  ++column_;
  return true;
}

std::optional<TextKey> TextKeys::next() {
  for (;;) {
    while (const std::optional<KeyDecoder::Event> e = decoder_.next(0)) {
      if (e->kind != KeyDecoder::Event::Kind::key) continue;
      TextKey key = here_;
      key.byte = e->byte;
      return key;
    }
    if (feed_one()) continue;
    if (finished_) return std::nullopt;
    decoder_.finish();
    finished_ = true;
  }
}

}  // namespace sc
