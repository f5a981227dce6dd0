// The user's own word list, consulted after the dictionary pair: one UTF-8 word a line in
// $XDG_DATA_HOME/spellcheck/words (~/.local/share/spellcheck/words when XDG_DATA_HOME is unset),
// read again whenever it changes, so that a word added in another terminal counts at once.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <unordered_set>

#include "analysis/text.h"
#include "checker/rules.h"

namespace sc {

// The list's path, or "" when neither XDG_DATA_HOME nor HOME is set (then there is no list).
std::string own_words_path();

// Why no typed word could ever equal a line of the list.
enum class WordFault { none, empty, blank, delimiter, too_long, not_cp866 };

// What a line of the list, or a word to add, says in the checker's terms.
struct OwnWord {
  std::string cp866;  // folded as the program folds typed text; empty unless fault is none
  WordFault fault = WordFault::none;
};

// A UTF-8 word as the list stores it. At fault when it is empty, holds a blank or control
// character or a delimiter of the program, has more than 29 characters, or a character CP866
// lacks (or is not UTF-8).
OwnWord own_word(std::string_view utf8, const Rules& rules);

class OwnWords {
 public:
  // No list at all.
  OwnWords() = default;
  OwnWords(std::string path, const Rules& rules) : path_(std::move(path)), rules_(&rules) {}

  // Reads the list again when its size or modification time changed since the last read. A
  // missing list is an empty one. False, with errno set, when the list exists and cannot be read
  // (the words read before are kept).
  [[nodiscard]] bool refresh();
  // True when the list holds the typed word or its root (each up to its zero byte or line feed),
  // compared after the program's folding.
  bool contains(const Text& koren, const Text& slovo) const;
  bool contains(std::string_view cp866_folded) const {
    return words_.contains(std::string(cp866_folded));
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  const Rules* rules_ = nullptr;
  std::unordered_set<std::string> words_;
  // What the last read saw; a change of either means the list is read again.
  bool seen_ = false;
  off_t size_ = 0;
  timespec mtime_{};
};

}  // namespace sc
