#include "checker/program.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "checker/checker.h"
#include "checker/data_files.h"
#include "checker/list_mode.h"
#include "console/terminal_console.h"

namespace sc {

namespace {

// The keys that end a word, as a user would name them.
std::string delimiter_names(const Rules& rules) {
  std::string out;
  for (const char c : rules.delimiters) {
    if (!out.empty()) out += ' ';
    if (c == ' ')
      out += "Space";
    else if (c == '\r')
      out += "Enter";
    else if (c == '\n')
      out += "Ctrl-J";
    else
      out += c;
  }
  return out;
}

void print_usage(const Rules& rules) {
  const std::string program(rules.program);
  const std::string installed = installed_data_dir();
  std::printf(
      "Usage: %s [--help | --version]\n"
      "       %s --list [FILE...]\n"
      "Checks Russian spelling as you type, in the terminal: every finished word is looked up\n"
      "in the dictionary, and a word not found is rewritten in red.\n"
      "\n"
      "With --list (-l), checks the FILEs instead (standard input for - or when none is given),\n"
      "each typed as the terminal would send it, and prints every word not found as\n"
      "FILE:LINE:COLUMN: WORD. Exit status: 0 none listed, 1 some listed, 2 an error.\n"
      "With --list --suggest, each such line goes on with \" -> \" and up to five words the\n"
      "checker finds, best first, joined by \", \".\n"
      "\n"
      "Keys:\n"
      "  letters, digits   make up the word\n"
      "  %s\n"
      "                    end the word, which is then checked\n"
      "%s"
      "  Backspace         erases the character before the cursor\n"
      "  Ctrl-C            quits\n"
      "\n"
      "Data files: dict.dat (the dictionary) and spec.dat (the affixes), in CP866, are opened\n"
      "in the current directory; when it holds neither, the pair in\n"
      "%s is opened.\n"
      "\n"
      "Manual pages: %s(1), spellcheck-build-dict(1), dict.dat(5), spec.dat(5),\n"
      "in Russian too (man -L ru %s).\n",
      program.c_str(), program.c_str(), delimiter_names(rules).c_str(),
      rules.enter_ends_word ? "" : "  Enter             is a letter of the word\n",
      installed.empty() ? "../share/spellcheck beside the program" : installed.c_str(),
      program.c_str(), program.c_str());
}

}  // namespace

int run_program(const Rules& rules, std::span<char* const> args) {
  const std::string program(rules.program);
  if (!args.empty() && (std::string_view(args[0]) == "--list" || std::string_view(args[0]) == "-l"))
    return run_list(rules, args.subspan(1));
  if (args.size() == 1) {
    const std::string_view arg = args[0];
    if (arg == "--help" || arg == "-h") {
      print_usage(rules);
      return 0;
    }
    if (arg == "--version") {
      std::printf("%s %s\n", program.c_str(), SPELLCHECK_VERSION);
      return 0;
    }
    std::fprintf(stderr, "%s: unknown argument '%s'; try '%s --help'\n", program.c_str(), args[0],
                 program.c_str());
    return kExitUsage;
  }
  if (args.size() > 1) {
    std::fprintf(stderr, "%s: too many arguments; try '%s --help'\n", program.c_str(),
                 program.c_str());
    return kExitUsage;
  }
  std::optional<CheckerState> st = open_data_files(rules);
  if (!st) return 1;
  const std::unique_ptr<Console> con = make_terminal_console();
  return key_loop(*st, *con, rules);
}

}  // namespace sc
