// The whole program on the terminal, shared by spellcheck and spellcheck-basic.
#pragma once

#include "checker/rules.h"

namespace sc {

// Opens the data files (status 1 with a message on failure, before the terminal is touched),
// then runs the key loop on the terminal and returns its exit status. The terminal is restored
// before it returns.
int run_program(const Rules& rules);

}  // namespace sc
