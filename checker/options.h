// The programs' command line.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sc {

struct Options {
  bool help = false;
  bool version = false;
  bool list = false;      // --list: check the files, print the words not found
  bool suggest = false;   // --suggest: suggestions, in the list or on the terminal's last row
  bool no_pause = false;  // --no-pause: none of the pauses
  std::optional<std::string> save;      // --save FILE: the text as typed
  std::vector<std::string_view> files;  // with --list; none means standard input
  bool add = false;                     // --add WORD... [--like MODEL]
  std::vector<std::string_view> words;
  std::optional<std::string_view> like;
};

// The options of args (those after the program's name), or nullopt with why set to one line
// saying what is wrong.
std::optional<Options> parse_options(std::span<char* const> args, std::string& why);

}  // namespace sc
