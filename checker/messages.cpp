#include "checker/messages.h"

#include <iconv.h>
#include <libintl.h>

#include <clocale>
#include <filesystem>
#include <string>

#include "checker/data_files.h"
#include "console/charset.h"

namespace sc {

namespace {
constexpr const char* kDomain = "spellcheck";
}  // namespace

void init_messages() {
  // Only the messages' category: the character classification stays "C" for the whole program.
  std::setlocale(LC_MESSAGES, "");
  const std::string share = installed_data_dir();
  if (!share.empty()) {
    const std::filesystem::path locale = std::filesystem::path(share).parent_path() / "locale";
    bindtextdomain(kDomain, locale.c_str());
  }
  const Charset charset = Charset::from_locale();
  bind_textdomain_codeset(kDomain, charset.single_byte() ? charset.name().c_str() : "UTF-8");
}

const char* tr(const char* english) {
  return dgettext(kDomain, english);
}

std::string tr_cp866(const char* english) {
  const char* text = tr(english);
  if (text == english) return english;  // English is ASCII, the same in CP866
  const char* codeset = bind_textdomain_codeset(kDomain, nullptr);
  iconv_t cd = iconv_open("CP866//TRANSLIT", codeset != nullptr ? codeset : "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return english;
  std::string in(text);
  std::string out(in.size() * 2 + 1, '\0');
  char* from = in.data();
  std::size_t from_left = in.size();
  char* to = out.data();
  std::size_t to_left = out.size();
  const std::size_t r = iconv(cd, &from, &from_left, &to, &to_left);
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1)) return english;
  out.resize(out.size() - to_left);
  return out;
}

}  // namespace sc
