// The interactive checker: the key loop that assembles words from the keys and velmo, which looks
// each finished word up and rewrites a word not found in red.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "analysis/text.h"
#include "analysis/token_file.h"
#include "checker/lookup.h"
#include "checker/own_words.h"
#include "checker/rules.h"
#include "checker/saved_text.h"
#include "console/console.h"

namespace sc {

// Everything the key loop and velmo share for one run of a checker.
struct CheckerState {
  TokenFile fd;        // "dict.dat"
  TokenFile fs;        // "spec.dat"
  Text slovo{};        // the word being typed; the key read at position s is stored at slovo[s]
  std::int16_t x = 0;  // cursor column and row taken just before each key (full rules only)
  std::int16_t y = 0;
  unsigned char q = 0;     // the delimiter that ended the word; Enter is recorded as a space
  std::int16_t error = 0;  // 1 while the word being looked up was ended by Enter
  std::int16_t count = 0;  // pause counter: count_start after a word not found, down per found word
  std::int16_t s = 0;      // the key loop's position in slovo
  OwnWords own{};          // the user's own words, consulted after the pair
  SavedText* saved = nullptr;  // the text as typed, kept in a file at every word's end
  // When set, the words offered for a word not found, shown on the console's kept row.
  std::function<std::vector<Text>(const Text& word)> suggestions{};
  // When set, velmo's verdict on slovo instead of a scan of fd (checking a whole file).
  std::function<Lookup(Text& slovo)> judge{};
};

// Exit statuses of the key loop.
inline constexpr int kExitEndOfInput = 0;
inline constexpr int kExitReadError = 1;
inline constexpr int kExitCtrlC = 3;

// The kept row's line after a word not found (CP866, zero-terminated): "word -> a, b, c", or the
// word and "no suggestions" in the user's language.
std::string suggestion_row(const Text& word, const std::vector<Text>& offered);

// Opens "dict.dat" then "spec.dat" in the current directory, or, when it holds neither, the
// installed pair (find_data_files), and reads the user's own list (an unreadable list is
// reported on standard error and then left out). On failure returns nullopt after writing to
// standard error
// "<program>: cannot open <name>: <reason>" for the current directory's files, or two lines
// naming the installed file and how to get a dictionary.
std::optional<CheckerState> open_data_files(const Rules& rules);

// Prepares the screen and reads keys until Ctrl-C (kExitCtrlC), the end of input
// (kExitEndOfInput) or a read error (kExitReadError). The word being typed when it ends is not
// looked up.
int key_loop(CheckerState& st, Console& con, const Rules& rules);

// Checks the finished word in slovo (its delimiter at the delimiter's position) and marks it red
// when it is not found. When the word was looked up, its delimiter is a zero byte on return.
int velmo(CheckerState& st, Console& con, const Rules& rules);

}  // namespace sc
