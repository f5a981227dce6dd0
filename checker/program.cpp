#include "checker/program.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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
#include "checker/add_words.h"
#include "checker/checker.h"
#include "checker/data_files.h"
#include "checker/list_mode.h"
#include "checker/messages.h"
#include "checker/options.h"
#include "checker/saved_text.h"
#include "checker/suggestions.h"
#include "console/terminal_console.h"

namespace sc {

namespace {

// The keys that end a word, as a user would name them.
std::string delimiter_names(const Rules& rules) {
  std::string out;
  for (const char c : rules.delimiters) {
    if (!out.empty()) out += ' ';
    if (c == ' ')
      out += tr("Space");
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
  const std::string name(rules.program);
  const char* program = name.c_str();
  const std::string installed = installed_data_dir();
  std::printf(tr("Usage: %s [--suggest] [--no-pause] [--save FILE]\n"
                 "       %s --list [--suggest] [FILE...]\n"
                 "       %s --add WORD...\n"
                 "       %s --add WORD --like MODEL\n"
                 "       %s --help | --version\n"),
              program, program, program, program, program);
  std::fputs(tr("Checks Russian spelling as you type, in the terminal: every finished word is "
                "looked up\n"
                "in the dictionary, and a word not found is rewritten in red.\n"),
             stdout);
  std::fputs(tr("\n"
                "Options:\n"
                "  -l, --list [FILE...]  check the FILEs instead (standard input for - or when "
                "none is\n"
                "                        given), each typed as the terminal would send it, and "
                "print\n"
                "                        every word not found as FILE:LINE:COLUMN: WORD. Exit "
                "status:\n"
                "                        0 none listed, 1 some listed, 2 an error\n"
                "      --suggest         offer up to five words the checker finds, best first: "
                "with\n"
                "                        --list --suggest after each listed word, following "
                "\" -> \"\n"
                "                        and joined by \", \"; when typing, on the terminal's "
                "last row\n"
                "                        after each red word (or \"no suggestions\")\n"),
             stdout);
  if (rules.word_pause_ms > 0) {
    std::printf(tr("      --no-pause        none of the pauses: %d ms after each word, %d s on "
                   "the third\n"
                   "                        word found after a word not found\n"),
                rules.word_pause_ms, rules.found_pause_ms / 1000);
  } else {
    std::printf(tr("      --no-pause        none of the pauses: %d s on the third word found "
                   "after a\n"
                   "                        word not found\n"),
                rules.found_pause_ms / 1000);
  }
  std::fputs(tr("      --save FILE       keep the text as typed in FILE (UTF-8), after what it "
                "held;\n"
                "                        saved at every word's end and on every way out\n"
                "      --add WORD...     add the words to your own word list\n"
                "      --add WORD --like MODEL\n"
                "                        add every form that hunspell-ru's rules give the "
                "headword\n"
                "                        MODEL, made of WORD (needs hunspell-ru and unmunch "
                "from\n"
                "                        hunspell-tools); the forms are printed first\n"
                "  -h, --help            print this help\n"
                "      --version         print the version\n"),
             stdout);
  std::printf(tr("\n"
                 "Keys:\n"
                 "  letters, digits   make up the word\n"
                 "  %s\n"
                 "                    end the word, which is then checked\n"),
              delimiter_names(rules).c_str());
  if (!rules.enter_ends_word)
    std::fputs(tr("  Enter             is a letter of the word\n"), stdout);
  std::fputs(tr("  Backspace         erases the character before the cursor\n"
                "  Ctrl-C            quits\n"),
             stdout);
  std::printf(tr("\n"
                 "Data files: dict.dat (the dictionary) and spec.dat (the affixes), in CP866, are "
                 "opened\n"
                 "in the current directory; when it holds neither, the pair in\n"
                 "%s is opened.\n"),
              installed.empty() ? tr("../share/spellcheck beside the program") : installed.c_str());
  std::printf(
      tr("\n"
         "Your own words: $XDG_DATA_HOME/spellcheck/words (~/.local/share/spellcheck/words\n"
         "when XDG_DATA_HOME is unset), UTF-8, one a line: a word the dictionary lacks is "
         "found\n"
         "when it or its root is there. %s --add appends to it; so may any editor.\n"),
      program);
  std::printf(tr("\n"
                 "Manual pages: spellcheck(1), spellcheck-basic(1), spellcheck-build-dict(1),\n"
                 "dict.dat(5), spec.dat(5), in Russian too (man -L ru %s).\n"),
              program);
}

enum class Descriptors { open, stdout_closed, no_dev_null };

// Descriptors 0, 1 and 2 open before anything else is: a closed one would be taken by the next
// file opened, and a data file would then be read as keys or written to as the screen. A closed
// standard input or error gets /dev/null.
Descriptors open_standard_descriptors() {
  Descriptors problem = Descriptors::open;
  for (const int fd : {0, 1, 2}) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor, so fd itself: those below it are open by now. Standard output
    // gets it too, so that standard error does not become descriptor 1.
    if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) return Descriptors::no_dev_null;
    if (fd == 1) problem = Descriptors::stdout_closed;
  }
  return problem;
}

// The out-of-memory line, made at start-up in the user's language: when memory has run out,
// looking a translation up is no longer safe. The new-handler takes no argument, so this record
// is the one place it can read.
struct OutOfMemoryLine {
  std::array<char, 256> text{};
  std::size_t size = 0;
};

OutOfMemoryLine& out_of_memory_line() {
  static OutOfMemoryLine line;
  return line;
}

void prepare_out_of_memory_line() {
  OutOfMemoryLine& line = out_of_memory_line();
  const int n = std::snprintf(line.text.data(), line.text.size(), "%s: %s\n",
                              program_invocation_short_name, tr("out of memory"));
  line.size = n <= 0 ? 0 : std::min(static_cast<std::size_t>(n), line.text.size() - 1);
  if (line.size > 0) line.text[line.size - 1] = '\n';  // a line cut short still ends
}

// Ends the program when memory runs out: one line, then exit(), whose hook restores the
// terminal; an exception would end it by abort() instead.
void out_of_memory() {
  const OutOfMemoryLine& line = out_of_memory_line();
  [[maybe_unused]] const ssize_t n = write(2, line.text.data(), line.size);
  std::exit(1);
}

// Standard output that could not be written: said on standard error, status 1.
int output_failed(const std::string& program, int err) {
  complain(program, tr("cannot write to standard output: %s"), std::strerror(err));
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
  // Before anything is opened, the messages' catalogue included.
  const Descriptors descriptors = open_standard_descriptors();
  init_messages();
  prepare_out_of_memory_line();
  const std::string program(rules.program);
  std::string why;
  const std::optional<Options> options = parse_options(args, why);
  if (descriptors != Descriptors::open) {
    complain(program, "%s",
             descriptors == Descriptors::stdout_closed ? tr("standard output is closed")
                                                       : tr("cannot open /dev/null"));
    return options && options->list ? kListError : 1;
  }
  if (!options) {
    complain(program, tr("%s; try '%s --help'"), why.c_str(), program.c_str());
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
      const int err = errno;
      complain(program, tr("cannot write %s: %s"), options->save->c_str(), std::strerror(err));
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
  auto con = std::make_unique<TerminalConsole>(0, 1, 2, TerminalConsole::kPositionTimeoutMs,
                                               suggestions ? BottomRow::kept : BottomRow::screen);
  // A data read that waits (a FIFO, a terminal) still hears Ctrl-C; exit()'s hook restores the
  // terminal.
  const auto wait = [&con](int fd) {
    if (!con->wait_for_data(fd)) std::exit(kExitCtrlC);
  };
  st->fd.set_read_wait(wait);
  st->fs.set_read_wait(wait);
  // Suggestions need the whole dictionary at hand, only when there is a row to show them on;
  // the verdicts still come from the scan.
  AffixTable table;
  std::optional<DictionaryIndex> index;
  std::optional<Suggestions> offer;
  if (con->has_row()) {
    // Nothing was read from it yet: where a rewind fails, it stands at its start all the same.
    static_cast<void>(st->fs.rewind());
    table.load(st->fs);
    index = DictionaryIndex::build(st->fd);
    if (!index) {
      const int err = errno;
      con.reset();
      complain(program, tr("cannot read %s: %s"), "dict.dat", std::strerror(err));
      return 1;
    }
    offer.emplace(*index, table, st->own, rules.analysis);
    st->suggestions = [&offer](const Text& word) { return (*offer)(word); };
  }
  st->saved = saved;
  // The text is saved by a signal's handler or exit() too; never after the object is gone.
  if (saved) {
    // No one is left to tell of a failure there.
    TerminalRestore::set_last_words(
        [](void* text) { static_cast<void>(static_cast<const SavedText*>(text)->save()); }, saved);
  }
  const int status = key_loop(*st, *con, rules);
  const bool shown = con->output_written();
  const int output_error = errno;
  con.reset();  // the terminal back first, so that the message reads as a line
  TerminalRestore::set_last_words(nullptr, nullptr);
  if (saved && !saved->save()) {
    const int err = errno;
    complain(program, tr("cannot write %s: %s"), saved->path().c_str(), std::strerror(err));
    return 1;
  }
  return shown ? status : output_failed(program, output_error);
}

}  // namespace

}  // namespace sc
