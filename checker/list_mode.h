// Checking whole files: each text typed into the key loop as a terminal would send it pasted,
// nothing drawn, every word not found printed as "FILE:LINE:COLUMN: WORD". The verdicts come from
// the dictionary and the affixes read once into memory.
#pragma once

#include <span>

#include "checker/rules.h"

namespace sc {

// Exit statuses, as grep's.
inline constexpr int kListNone = 0;
inline constexpr int kListSome = 1;
inline constexpr int kListError = 2;

// Checks the FILEs in args (standard input for "-" or when there is none; "--" ends the options,
// and the only other is "--suggest", which appends " -> " and up to five words to each line)
// under rules, and returns kListNone, kListSome or kListError. An unreadable FILE is named on
// standard error and the others are still checked.
int run_list(const Rules& rules, std::span<char* const> args);

}  // namespace sc
