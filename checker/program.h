// The whole program on the terminal, shared by spellcheck and spellcheck-basic.
#pragma once

#include <span>

#include "checker/rules.h"

namespace sc {

// Exit status for an argument the program does not know.
inline constexpr int kExitUsage = 2;

// First makes sure descriptors 0, 1 and 2 are open: a closed standard input or error is opened
// on /dev/null, a closed standard output is refused (status 1 with a message). With "--list"/"-l"
// checks the files after it (run_list). With "--add" adds words to the user's own list. With
// "--help"/"-h" or "--version" prints the usage or the version to standard output (status 0);
// any other argument is an error (one line on standard error, kExitUsage). Otherwise
// opens the data files (status 1 with a message on failure, before the terminal is touched),
// then runs the key loop on the terminal and returns its exit status; a Ctrl-C typed while a
// data read waits ends it too. A standard output that fails, or memory that runs out, ends it
// with a message and status 1. The terminal is restored on every way out. args are the
// arguments after the program's name.
int run_program(const Rules& rules, std::span<char* const> args);

}  // namespace sc
