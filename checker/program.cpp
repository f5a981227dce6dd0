#include "checker/program.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/affix_table.h"
#include "analysis/dictionary_index.h"
#include "analysis/suggest.h"
#include "checker/add_words.h"
#include "checker/checker.h"
#include "checker/data_files.h"
#include "checker/list_mode.h"
#include "checker/options.h"
#include "checker/saved_text.h"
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

// Descriptors 0, 1 and 2 open before anything else is: a closed one would be taken by the next
// file opened, and a data file would then be read as keys or written to as the screen. A closed
// standard input or error gets /dev/null. Returns what is wrong, or nullptr.
const char* standard_descriptors_problem() {
  const char* problem = nullptr;
  for (const int fd : {0, 1, 2}) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor, so fd itself: those below it are open by now. Standard output
    // gets it too, so that standard error does not become descriptor 1.
    if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) return "cannot open /dev/null";
    if (fd == 1) problem = "standard output is closed";
  }
  return problem;
}

// Ends the program when memory runs out: one line, then exit(), whose hook restores the
// terminal; an exception would end it by abort() instead.
void out_of_memory() {
  const char* name = program_invocation_short_name;
  const char text[] = ": out of memory\n";
  [[maybe_unused]] const ssize_t a = write(2, name, std::strlen(name));
  [[maybe_unused]] const ssize_t b = write(2, text, sizeof text - 1);
  std::exit(1);
}

// Standard output that could not be written: said on standard error, status 1.
int output_failed(const std::string& program, int err) {
  std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program.c_str(),
               std::strerror(err));
  return 1;
}

// The status after printing an answer to standard output: 0 once it is all written.
int answered(const std::string& program) {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  return output_failed(program, errno != 0 ? errno : EIO);
}

}  // namespace

namespace {
int run_interactive(const Rules& rules, SavedText* saved, bool suggestions);
}  // namespace

int run_program(const Rules& rules, std::span<char* const> args) {
  std::set_new_handler(out_of_memory);
  const std::string program(rules.program);
  std::string why;
  const std::optional<Options> options = parse_options(args, why);
  if (const char* problem = standard_descriptors_problem()) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), problem);
    return options && options->list ? kListError : 1;
  }
  if (!options) {
    std::fprintf(stderr, "%s: %s; try '%s --help'\n", program.c_str(), why.c_str(),
                 program.c_str());
    return kExitUsage;
  }
  if (options->help) {
    print_usage(rules);
    return answered(program);
  }
  if (options->version) {
    std::printf("%s %s\n", program.c_str(), SPELLCHECK_VERSION);
    return answered(program);
  }
  if (options->add) {
    return options->like ? add_like(rules, options->words[0], *options->like)
                         : add_words(rules, options->words);
  }
  if (options->list) return run_list(rules, options->files, options->suggest);
  const Rules run_rules = options->no_pause ? without_pauses(rules) : rules;
  std::optional<SavedText> saved;
  if (options->save) {
    saved = SavedText::open(*options->save);
    if (!saved) {
      std::fprintf(stderr, "%s: cannot write %s: %s\n", program.c_str(), options->save->c_str(),
                   std::strerror(errno));
      return 1;
    }
  }
  return run_interactive(run_rules, saved ? &*saved : nullptr, options->suggest);
}

namespace {

// The key loop on the terminal, the typed text kept in saved (when not null) on every way out;
// with suggestions, the terminal's last row kept for the words offered after each red word.
int run_interactive(const Rules& rules, SavedText* saved, bool suggestions) {
  const std::string program(rules.program);
  std::optional<CheckerState> st = open_data_files(rules);
  if (!st) return 1;
  // Suggestions need the whole dictionary at hand; the verdicts still come from the scan.
  AffixTable table;
  std::optional<DictionaryIndex> index;
  if (suggestions) {
    st->fs.rewind();
    table.load(st->fs);
    index = DictionaryIndex::build(st->fd);
    if (!index) {
      std::fprintf(stderr, "%s: cannot read dict.dat: %s\n", program.c_str(), std::strerror(errno));
      return 1;
    }
  }
  const Verdict dictionary = index ? in_memory_verdict(*index, table, rules.analysis) : Verdict{};
  if (index) {
    st->suggestions = [&dictionary, &own = st->own](const Text& word) {
      return suggest(word, [&](const Text& w) { return dictionary(w) || own.contains(Text{}, w); });
    };
  }
  auto con = std::make_unique<TerminalConsole>(0, 1, 2, TerminalConsole::kPositionTimeoutMs,
                                               suggestions ? BottomRow::kept : BottomRow::screen);
  // A data read that waits (a FIFO, a terminal) still hears Ctrl-C; exit()'s hook restores the
  // terminal.
  const auto wait = [&con](int fd) {
    if (!con->wait_for_data(fd)) std::exit(kExitCtrlC);
  };
  st->fd.set_read_wait(wait);
  st->fs.set_read_wait(wait);
  st->saved = saved;
  // The text is saved by a signal's handler or exit() too; never after the object is gone.
  if (saved) {
    TerminalRestore::set_last_words([](void* text) { static_cast<const SavedText*>(text)->save(); },
                                    saved);
  }
  const int status = key_loop(*st, *con, rules);
  const int output_error = con->output_error();
  con.reset();  // the terminal back first, so that the message reads as a line
  TerminalRestore::set_last_words(nullptr, nullptr);
  if (saved) {
    if (const int err = saved->save(); err != 0) {
      std::fprintf(stderr, "%s: cannot write %s: %s\n", program.c_str(), saved->path().c_str(),
                   std::strerror(err));
      return 1;
    }
  }
  return output_error != 0 ? output_failed(program, output_error) : status;
}

}  // namespace

}  // namespace sc
