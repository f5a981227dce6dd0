/*
 * Builds words from single keys and judges each one as its delimiter arrives. open_data_files
 * makes the CheckerState that the rest works on; key_loop fills slovo and sets q, error, x and y
 * before it calls velmo, and mark reads those fields to find the word on the screen again. A word
 * not found in the dictionary gets a second chance in the user's own list before it is marked.
 * slovo and error may be cleared only after velmo returns, since the redrawing depends on them.
 */
#include "checker/checker.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "checker/data_files.h"
#include "checker/lookup.h"
#include "checker/messages.h"
#include "console/dos_keys.h"

namespace sc {

namespace {

// Rewrites the word in slovo (zero-terminated) and one blank in red over the word as typed.
void mark(CheckerState& st, Console& con, const Rules& rules) {
  con.textcolor(rules.not_found_colour);
  // Steps back over the echoed delimiter; the loop below steps back over the letters. For "cat "
  // that is 1 + 3 columns, and the word with its blank then covers the same four.
  con.printf("\b");
  // After Enter the cursor goes back to just after the last letter.
  if (st.error == 1) con.gotoxy(st.x, st.y);
  for (std::size_t i = 0; i < st.slovo.size() && st.slovo[i] != 0; ++i)
    con.printf("\b");
  con.cprintf("%s ", reinterpret_cast<const char*>(st.slovo.data()));
  if (rules.reprint_delimiter && st.q != ' ') con.printf("%c", st.q);
  con.textcolor(rules.found_colour);
}

}  // namespace

std::string suggestion_row(const Text& word, const std::vector<Text>& offered) {
  // A word that fills the whole array has no zero byte; find then returns end() and all of it is
  // taken.
  std::string row(reinterpret_cast<const char*>(word.data()),
                  std::find(word.begin(), word.end(), 0) - word.begin());
  if (offered.empty()) return row + ": " + tr_cp866("no suggestions");
  for (std::size_t i = 0; i < offered.size(); ++i) {
    row += i == 0 ? " -> " : ", ";
    const Text& s = offered[i];
    row.append(reinterpret_cast<const char*>(s.data()),
               std::find(s.begin(), s.end(), 0) - s.begin());
  }
  return row;
}

std::optional<CheckerState> open_data_files(const Rules& rules) {
  const DataFiles files = find_data_files();
  const auto fail = [&rules, &files](const char* name, const std::string& path) {
    // Taken first, because the string and message calls below can change errno.
    const int err = errno;
    const std::string program(rules.program);
    if (!files.installed) {
      complain(program, tr("cannot open %s: %s"), name, std::strerror(err));
    } else {
      // With no folder the paths are empty too, so the reason for the failed open would tell the
      // user nothing.
      if (files.installed_dir.empty()) {
        complain(program,
                 tr("no dict.dat or spec.dat in the current directory, and the program's own "
                    "folder is unknown"));
      } else {
        complain(program,
                 tr("no dict.dat or spec.dat in the current directory, and cannot open %s: %s"),
                 path.c_str(), std::strerror(err));
      }
      complain(program,
               tr("to get a dictionary, install the spellcheck package, run `make dict` in its "
                  "source tree, or see spellcheck-build-dict(1)"));
    }
    return std::nullopt;
  };
  std::optional<TokenFile> fd = TokenFile::open(files.dict.c_str());
  if (!fd) return fail("dict.dat", files.dict);
  std::optional<TokenFile> fs = TokenFile::open(files.affixes.c_str());
  if (!fs) return fail("spec.dat", files.affixes);
  CheckerState st{.fd = std::move(*fd), .fs = std::move(*fs)};
  st.own = OwnWords(own_words_path(), rules);
  if (!st.own.refresh()) {
    const int err = errno;
    complain(rules.program, tr("cannot read your own words in %s: %s"), st.own.path().c_str(),
             std::strerror(err));
  }
  return st;
}

int velmo(CheckerState& st, Console& con, const Rules& rules) {
  const Lookup res = st.judge ? st.judge(st.slovo) : lookup(st.slovo, st.fd, st.fs, rules, &con);
  // slovo was left as it was, so neither the screen nor the pause counter may change.
  if (!res.looked_up) return 0;
  bool found = res.found;
  if (!found) {
    // A word added in another terminal counts at once; a list unreadable now keeps its words.
    static_cast<void>(st.own.refresh());
    found = st.own.contains(res.koren, st.slovo);
  }
  if (!found) {
    mark(st, con, rules);
    st.count = rules.count_start;
    // An empty word's red blank leaves the row as it was.
    if (st.suggestions && con.has_row() && st.slovo[0] != 0) {
      con.show_row(suggestion_row(st.slovo, st.suggestions(st.slovo)));
    }
  } else {
    // Compared before the count goes down: with count_start 5 and count_trigger 3, the third found
    // word in a row after a miss pauses.
    if (st.count == rules.count_trigger && rules.found_pause_ms > 0)
      con.delay(rules.found_pause_ms);
    st.count = static_cast<std::int16_t>(st.count - 1);
  }
  return 0;
}

int key_loop(CheckerState& st, Console& con, const Rules& rules) {
  if (rules.start_colour) con.textcolor(*rules.start_colour);
  con.printf("\n\n");
  for (;;) {
    st.s = 0;
    while (st.s < static_cast<std::int16_t>(st.slovo.size())) {
      if (rules.track_cursor) {
        st.x = static_cast<std::int16_t>(con.wherex());
        st.y = static_cast<std::int16_t>(con.wherey());
      }
      // s must already be the key's place in slovo here, because KeyFeed reads it during this
      // call.
      const Key key = con.getche();
      if (key.kind == Key::Kind::end_of_input) return kExitEndOfInput;
      if (key.kind == Key::Kind::read_error) return kExitReadError;
      if (st.saved) st.saved->keep(key);
      const unsigned char c = key.byte;
      // Stored before it is known to be a letter. A backspace or dropped line feed does not move s
      // forward, so later keys overwrite it or the word's delimiter comes before it.
      st.slovo[st.s] = c;
      if (rules.line_feed_first_dropped && st.s == 0 && c == dos::kLineFeed) {
        con.gotoxy(con.wherex(), con.wherey() - 1);
        continue;
      }
      if (c == dos::kBackspace) {
        con.printf(" \b");
        if (st.s > 0) --st.s;
        continue;
      }
      if (c == dos::kCtrlC) return kExitCtrlC;
      // The echo of Enter moved the cursor, so it is put back where the key was read, and the
      // delimiter test below sees a space.
      if (rules.enter_ends_word && c == dos::kEnter) {
        st.error = 1;
        con.gotoxy(st.x, st.y);
        st.q = ' ';
      } else {
        st.q = c;
      }
      if (rules.is_delimiter(st.q)) {
        // Under delimiter_as_space, ends_word accepts nothing but a space, so a comma kept here
        // would leave the word without an end.
        st.slovo[st.s] = rules.delimiter_as_space ? ' ' : c;
        velmo(st, con, rules);
        // A failed save is told by the save at the end of the run.
        if (st.saved) static_cast<void>(st.saved->save());
        st.slovo.fill(0);
        // The line feed waits until velmo is done, so that a red rewrite lands on the word's own
        // row.
        if (st.error == 1) {
          con.printf("\n");
          st.error = 0;
        }
        if (rules.word_pause_ms > 0) con.delay(rules.word_pause_ms);
        break;
      }
      ++st.s;
    }
    // After 30 letters without a delimiter the next keys overwrite slovo from position 0.
  }
}

}  // namespace sc
