// The programs' own messages in the user's language: the catalogue in ../share/locale beside the
// running program (as the data is found), chosen by LC_MESSAGES and given in the terminal's
// character set. The system's own texts, such as "Fseek failed", are never translated; the
// system's error texts come from libc in the same language and character set.
#pragma once

#include <string>
#include <string_view>

namespace sc {

// Binds the catalogue; messages stay English when there is none for the locale.
void init_messages();

// The message in the user's language, or english itself.
[[gnu::format_arg(1)]] const char* tr(const char* english);

// The message in CP866, for the screen; a character CP866 lacks becomes '?'.
std::string tr_cp866(const char* english);

// A message with its arguments put in, as printf would print it.
[[gnu::format(printf, 1, 2)]] std::string formatted(const char* format, ...);

// "program: message" and a line feed on standard error, the message's arguments put in.
[[gnu::format(printf, 2, 3)]] void complain(std::string_view program, const char* format, ...);

}  // namespace sc
