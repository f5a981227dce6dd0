#include "checker/messages.h"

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

}  // namespace sc
