// The programs' own messages in the user's language: the catalogue in ../share/locale beside the
// running program (as the data is found), chosen by LC_MESSAGES and given in the terminal's
// character set. The system's own texts, such as "Fseek failed", are never translated.
#pragma once

#include <string>

namespace sc {

// Binds the catalogue; messages stay English when there is none for the locale.
void init_messages();

// The message in the user's language, or english itself.
const char* tr(const char* english);
// The same in CP866, for the screen inside the program ('?' for a character CP866 lacks).
std::string tr_cp866(const char* english);

}  // namespace sc
