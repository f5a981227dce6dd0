// The programs' own messages in the user's language: the catalogue in ../share/locale beside the
// running program (as the data is found), chosen by LC_MESSAGES and given in the terminal's
// character set. The system's own texts, such as "Fseek failed", are never translated.
#pragma once

namespace sc {

// Binds the catalogue; messages stay English when there is none for the locale.
void init_messages();

// The message in the user's language, or english itself.
const char* tr(const char* english);

}  // namespace sc
