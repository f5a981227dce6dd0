/*
 * Builds the two tables a terminal character set needs: the bytes that draw each CP866 glyph, and
 * the code points behind bytes 0x80-0xFF. The default constructor fills the glyph table with
 * UTF-8, and named() replaces both tables through iconv when it knows the codeset and both
 * directions open. A non-empty name_ marks the single-byte case and steers to_cp866. iconv is used
 * only while the tables are made; drawing and text conversion afterwards are plain lookups.
 */
#include "console/charset.h"

#include <iconv.h>
#include <langinfo.h>

#include <clocale>
#include <optional>
#include <span>

#include "console/cp866.h"

namespace sc {
namespace {

// The iconv name of a single-byte Cyrillic codeset, empty for any other.
std::string single_byte_name(std::string_view codeset) {
  // Case, '-' and '_' are dropped from the comparison, so "koi8-r" and "KOI8_R" both become
  // "KOI8R". Only ASCII letters are folded, which keeps the result independent of the locale.
  std::string key;
  for (const char c : codeset) {
    if (c >= 'a' && c <= 'z')
      key += static_cast<char>(c - 'a' + 'A');
    else if (c != '-' && c != '_')
      key += c;
  }
  constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kNames = {{
      {"KOI8R", "KOI8-R"},
      {"KOI8U", "KOI8-U"},
      {"CP1251", "CP1251"},
      {"WINDOWS1251", "CP1251"},
      {"ISO88595", "ISO-8859-5"},
      {"CP866", "CP866"},
      {"IBM866", "CP866"},
      {"866", "CP866"},
  }};
  for (const auto& [spelling, name] : kNames) {
    if (key == spelling) return std::string(name);
  }
  return {};
}

// One iconv conversion, closed with the object.
class Converter {
 public:
  Converter(const std::string& to, const std::string& from)
      : cd_(iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    // iconv_open reports failure as -1, which is no descriptor to close.
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // The whole of in converted, or nullopt when any of it has no form in the target.
  std::optional<std::string> operator()(std::string in) {
    std::array<char, 16> out{};
    char* in_at = in.data();
    std::size_t in_left = in.size();
    char* out_at = out.data();
    std::size_t out_left = out.size();
    // Returns the descriptor to its initial state, since it is reused for many characters and an
    // earlier one may have failed midway.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd_, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1) ||
        iconv(cd_, nullptr, nullptr, &out_at, &out_left) == static_cast<std::size_t>(-1)) {
      return std::nullopt;
    }
    return std::string(out.data(), out.size() - out_left);
  }

 private:
  iconv_t cd_;
};

std::string utf8_of(char32_t code_point) {
  std::string s;
  append_utf8(s, code_point);
  return s;
}

}  // namespace

Charset::Charset() {
  for (std::size_t b = 0; b < glyphs_.size(); ++b) {
    const std::string s = utf8_of(cp866_glyph(static_cast<unsigned char>(b)));
    Glyph& g = glyphs_[b];
    g.length = static_cast<unsigned char>(s.copy(g.bytes.data(), g.bytes.size()));
  }
}

Charset Charset::named(std::string_view codeset) {
  Charset set;
  const std::string name = single_byte_name(codeset);
  if (name.empty()) return set;
  Converter out(name, "UTF-8");
  Converter in("UTF-8", name);
  // The set still has its UTF-8 glyphs and empty name here, so it is a complete fallback.
  if (!out.ok() || !in.ok()) return set;

  set.name_ = name;
  for (std::size_t b = 0; b < set.glyphs_.size(); ++b) {
    const auto bytes = out(utf8_of(cp866_glyph(static_cast<unsigned char>(b))));
    // Only a printable byte is drawn: a control would move the terminal's cursor.
    const bool printable = bytes && bytes->size() == 1 &&
                           static_cast<unsigned char>((*bytes)[0]) >= 0x20 &&
                           static_cast<unsigned char>((*bytes)[0]) != 0x7F;
    // Every glyph of a single-byte set is exactly one byte long, the substitute included.
    set.glyphs_[b] = Glyph{{printable ? (*bytes)[0] : '?'}, 1};
  }
  for (std::size_t i = 0; i < set.upper_.size(); ++i) {
    const auto utf8 = in(std::string(1, static_cast<char>(0x80 + i)));
    // A byte without a character keeps 0 in the table, which the key decoder takes as no
    // character.
    if (!utf8 || utf8->empty()) continue;
    const std::span bytes(reinterpret_cast<const unsigned char*>(utf8->data()), utf8->size());
    const Utf8Char c = decode_utf8(bytes, true);
    if (c.valid && c.length == bytes.size()) set.upper_[i] = c.code_point;
  }
  return set;
}

Charset Charset::from_locale() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  // Copied because a later setlocale call may overwrite the string it returned.
  const std::string saved = current ? current : "C";
  if (std::setlocale(LC_CTYPE, "") == nullptr) return Charset();
  // Must be read and copied while the environment's locale is in force, before the next line
  // restores the saved one.
  const std::string codeset = nl_langinfo(CODESET);
  std::setlocale(LC_CTYPE, saved.c_str());
  return named(codeset);
}

void Charset::append_glyph(std::string& out, unsigned char cp866) const {
  const Glyph& g = glyphs_[cp866];
  out.append(g.bytes.data(), g.length);
}

std::string Charset::to_cp866(std::string_view text) const {
  if (!single_byte()) return cp866_from_utf8(text);
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // In CP1251 byte 0xC0 is U+0410, which becomes 0x80. A table entry of 0 gives -1 and so '?'.
    const int b = c < 0x80 ? c : cp866_byte(upper_[c - 0x80]);
    out += b >= 0 ? static_cast<char>(b) : '?';
  }
  return out;
}

}  // namespace sc
