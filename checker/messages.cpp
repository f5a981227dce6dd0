/*
 * Fetches the programs' messages through gettext and puts their arguments in. init_messages sets
 * the locale, the catalogue's folder and the character set that later tr calls depend on, so it
 * has to run before them. tr_cp866 converts what tr returns, asking gettext which set is bound;
 * formatted and complain both build their text in vformatted.
 */
#include "checker/messages.h"

#include <iconv.h>
#include <libintl.h>

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>

#include "checker/data_files.h"
#include "console/charset.h"

namespace sc {

namespace {
constexpr const char* kDomain = "spellcheck";
// libc's own catalogue, which strerror's texts come from.
constexpr const char* kSystemDomain = "libc";
}  // namespace

void init_messages() {
  // Only the messages' category: the character classification stays "C" for the whole program.
  std::setlocale(LC_MESSAGES, "");
  const std::string share = installed_data_dir();
  if (!share.empty()) {
    // For a program in /usr/bin the data folder is /usr/share/spellcheck, which makes this
    // /usr/share/locale.
    const std::filesystem::path locale = std::filesystem::path(share).parent_path() / "locale";
    bindtextdomain(kDomain, locale.c_str());
  }
  const Charset charset = Charset::from_locale();
  const char* codeset = charset.single_byte() ? charset.name().c_str() : "UTF-8";
  bind_textdomain_codeset(kDomain, codeset);
  // Under the "C" character classification libc would spell its texts in ASCII letters.
  bind_textdomain_codeset(kSystemDomain, codeset);
}

const char* tr(const char* english) {
  return dgettext(kDomain, english);
}

std::string tr_cp866(const char* english) {
  const char* text = tr(english);
  const char* bound = bind_textdomain_codeset(kDomain, nullptr);
  // dgettext returns the very pointer it was given when it has no translation, so equal pointers
  // mean the text is still the source's English.
  const iconv_t cd =
      iconv_open("CP866//TRANSLIT", text == english || bound == nullptr ? "UTF-8" : bound);
  if (cd == reinterpret_cast<iconv_t>(-1)) return english;
  std::string in(text);
  std::string out(4 * in.size(), '\0');
  char* src = in.data();
  std::size_t src_left = in.size();
  char* dst = out.data();
  std::size_t dst_left = out.size();
  // iconv leaves the pointers where it stopped, so each pass goes on after the byte just replaced.
  while (iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<std::size_t>(-1) &&
         src_left > 0 && dst_left > 0) {
    // A byte that starts no character it can convert: a '?' for it.
    *dst++ = '?';
    --dst_left;
    ++src;
    --src_left;
  }
  iconv_close(cd);
  // dst_left counts the unused tail of the buffer.
  out.resize(out.size() - dst_left);
  return out;
}

namespace {

std::string vformatted(const char* format, va_list args) {
  va_list again;
  // The measuring call uses up args, so the second call needs its own copy.
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  // The extra byte is for the closing zero, which falls on the string's own terminator: "abc"
  // gives n = 3 and a size of 4.
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, again);
  va_end(again);
  return out;
}

}  // namespace

std::string formatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = vformatted(format, args);
  va_end(args);
  return out;
}

void complain(std::string_view program, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = vformatted(format, args);
  va_end(args);
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.size()), program.data(),
               text.c_str());
}

}  // namespace sc
