// The whole program on the terminal, shared by spellcheck and spellcheck-basic.
#pragma once

#include <span>

#include "checker/rules.h"

namespace sc {

// Exit status for an argument the program does not know.
inline constexpr int kExitUsage = 2;

// With "--list"/"-l" first checks the files after it (run_list). With "--help"/"-h" or
// "--version" prints the usage or the version to standard output (status 0); any other argument
// is an error (one line on standard error, kExitUsage). Without arguments
// opens the data files (status 1 with a message on failure, before the terminal is touched),
// then runs the key loop on the terminal and returns its exit status. The terminal is restored
// before it returns. args are the arguments after the program's name.
int run_program(const Rules& rules, std::span<char* const> args);

}  // namespace sc
