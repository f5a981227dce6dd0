/*
 * Filters words and appends the new ones to the user's own list, after first building a word's
 * forms with an outside program when a model is given. That path copies the model's affix flags
 * onto the word, runs the expander on a one-entry dictionary in a temporary folder, and passes the
 * forms to the plain adding path, which checks each again. Three character sets meet here: UTF-8
 * for arguments, messages and the list, CP866 for look-ups, KOI8-R for the expander. File failures
 * travel in errno, so it is saved before other calls can change it.
 */
#include "checker/add_words.h"

#include <fcntl.h>
#include <iconv.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "checker/checker.h"
#include "checker/file_text.h"
#include "checker/lookup.h"
#include "checker/messages.h"
#include "checker/own_words.h"
#include "console/cp866.h"

// POSIX leaves this declaration to the program; handing it to posix_spawnp gives the child this
// process's environment.
extern char** environ;

namespace sc {

namespace {

const char* fault_text(WordFault f) {
  switch (f) {
    case WordFault::none:
      return "";
    case WordFault::empty:
      return tr("an empty word cannot be added");
    case WordFault::blank:
      return tr("a word holds no blank or control character");
    case WordFault::delimiter:
      return tr("it holds a key that ends a word, so it is never typed as one word");
    case WordFault::too_long:
      return tr("longer than 29 characters, the longest word the checker can match");
    case WordFault::not_cp866:
      return tr("it holds a character the checker cannot type (not in CP866)");
  }
  return "";
}

// Whether the dictionary pair finds the word (CP866, folded), as a typed word is looked up. A
// pair that cannot be rewound is only read on, untold: the answer merely spares a line.
bool pair_knows(const std::string& cp866, CheckerState& st, const Rules& rules) {
  // The word must leave room in Text for the blank put after it, which stands for the key that
  // ends a typed word. add_words calls this only once own_word has found no fault.
  Text slovo{};
  std::copy(cp866.begin(), cp866.end(), slovo.begin());
  slovo[cp866.size()] = ' ';
  return lookup(slovo, st.fd, st.fs, rules, nullptr).found;
}

// Appends line and a line feed in one write, after a line feed of its own when the file does not
// end with one. False, with errno set, when it could not.
bool append_line(const std::string& path, const std::string& line) {
  std::error_code ec;
  // A folder that already exists is no error here. The error code goes into errno because the
  // caller builds its message from errno alone.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  if (ec) {
    errno = ec.value();
    return false;
  }
  // Reading is needed as well as appending, since the last byte is looked at below.
  const int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::string out;
  struct stat st {};
  // An empty file is skipped: it has no last byte, and the offset would be -1. For a list ending
  // in "abc" without a line feed, adding "def" writes "\ndef\n", so the two words do not join.
  if (fstat(fd, &st) == 0 && st.st_size > 0) {
    char last = '\n';
    if (pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') out += '\n';
  }
  out += line;
  out += '\n';
  const ssize_t n = write(fd, out.data(), out.size());
  // A short write sets no errno, so it is reported as a full disk. The first error is kept, and
  // close is still checked because it can report a write that failed late.
  int err = n < 0 ? errno : static_cast<std::size_t>(n) != out.size() ? ENOSPC : 0;
  if (close(fd) != 0 && err == 0) err = errno;
  if (err == 0) return true;
  errno = err;
  return false;
}

// The text in another character set, or nullopt when it does not convert whole.
std::optional<std::string> recode(std::string_view text, const char* from, const char* to) {
  // iconv_open takes the target set first, the reverse of this function's parameters.
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // Four bytes of room for each input byte is ample between UTF-8 and KOI8-R, where one byte grows
  // to three at most.
  std::string out(text.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  char* o = out.data();
  std::size_t out_left = out.size();
  const std::size_t r = iconv(cd, &in, &in_left, &o, &out_left);
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1) || in_left != 0) return std::nullopt;
  // out_left is what iconv did not use: 10 bytes in give a buffer of 44, and with 34 left the
  // result is 10 long.
  out.resize(out.size() - out_left);
  return out;
}

// The flags of headword in a hunspell .dic ("word/FLAGS", possibly followed by fields after a
// blank or a tab), "" for a headword without flags, nullopt when it is none.
std::optional<std::string> headword_flags(const std::string& dic, std::string_view headword) {
  std::istringstream in(dic);
  std::string line;
  std::getline(in, line);  // the count
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t end = line.find_first_of(" \t");
    std::string_view entry(line.data(), end == std::string::npos ? line.size() : end);
    const std::size_t slash = entry.find('/');
    // With no slash, substr takes the whole entry. The comparison is byte for byte, so case
    // counts, and the first match wins: "abc/XY po:x" gives "XY" for "abc".
    if (entry.substr(0, slash) != headword) continue;
    return slash == std::string_view::npos ? std::string() : std::string(entry.substr(slash + 1));
  }
  return std::nullopt;
}

// unmunch's forms of the one entry, in KOI8-R (it compares bytes, so it cannot work in UTF-8).
std::optional<std::vector<std::string>> expand(const std::string& entry_koi,
                                               const std::string& aff_koi,
                                               const std::string& unmunch, std::string& why) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/spellcheck-like-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable buffer ending in a zero
  // byte.
  std::vector<char> dir_name(pattern.begin(), pattern.end());
  dir_name.push_back('\0');
  if (mkdtemp(dir_name.data()) == nullptr) {
    const int err = errno;
    why = formatted(tr("cannot make a temporary folder: %s"), std::strerror(err));
    return std::nullopt;
  }
  const std::string dir = dir_name.data();
  const std::string dic = dir + "/word.dic";
  const std::string aff = dir + "/word.aff";
  // Each stream is a temporary that closes at the end of its statement, so both files are complete
  // before the expander starts.
  std::ofstream(dic, std::ios::binary) << "1\n" << entry_koi << "\n";
  std::ofstream(aff, std::ios::binary) << aff_koi;

  int out[2];
  std::optional<std::vector<std::string>> forms;
  // Close-on-exec keeps the pipe's own descriptors out of the child; the copy made on descriptor 1
  // does not inherit the flag and stays open as its output.
  if (pipe2(out, O_CLOEXEC) == 0) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::array<char*, 4> argv = {const_cast<char*>(unmunch.c_str()), const_cast<char*>(dic.c_str()),
                                 const_cast<char*>(aff.c_str()), nullptr};
    pid_t pid = 0;
    // The error comes back as the return value, not through errno.
    const int err = posix_spawnp(&pid, unmunch.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end before reading, or read would never report the end of the
    // output.
    close(out[1]);
    if (err != 0) {
      why = formatted(tr("%s cannot be started (%s): install the Debian package hunspell-tools"),
                      unmunch.c_str(), std::strerror(err));
    } else {
      std::string text;
      std::array<char, 4096> buf;
      // The output is drained before waitpid: a child blocked on a full pipe would never exit.
      for (ssize_t n; (n = read(out[0], buf.data(), buf.size())) != 0;) {
        if (n > 0)
          text.append(buf.data(), static_cast<std::size_t>(n));
        else if (errno != EINTR)
          break;
      }
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        forms.emplace();
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
          if (!line.empty()) forms->push_back(line);
      } else {
        why = formatted(tr("%s failed"), unmunch.c_str());
      }
    }
    close(out[0]);
  } else {
    const int err = errno;
    why = formatted(tr("cannot start %s: %s"), unmunch.c_str(), std::strerror(err));
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return forms;
}

// The affix file in KOI8-R: lines KOI8-R cannot hold are left out, as the dictionary builder does.
std::string aff_in_koi8(const std::string& aff) {
  std::string out;
  std::istringstream in(aff);
  for (std::string line; std::getline(in, line);) {
    // The lines are recoded, so the declared character set has to change with them.
    if (line.rfind("SET ", 0) == 0) line = "SET KOI8-R";
    if (auto koi = recode(line, "UTF-8", "KOI8-R")) out += *koi + "\n";
  }
  return out;
}

}  // namespace

int add_words(const Rules& rules, std::span<const std::string_view> words) {
  const std::string program(rules.program);
  const std::string path = own_words_path();
  if (path.empty()) {
    complain(program, tr("neither XDG_DATA_HOME nor HOME is set: no place for your own words"));
    return 2;
  }
  std::optional<CheckerState> st = open_data_files(rules);
  if (!st) return 1;
  OwnWords own(path, rules);
  if (!own.refresh()) {
    const int err = errno;
    complain(program, tr("cannot read %s: %s"), path.c_str(), std::strerror(err));
    return 1;
  }
  int status = 0;
  // A refused word only sets the status and the rest are still tried; a failed write ends the run,
  // leaving earlier words in the list.
  for (const std::string_view w : words) {
    const std::string shown(w);
    const OwnWord word = own_word(w, rules);
    if (word.fault != WordFault::none) {
      complain(program, tr("\"%s\" is not added: %s"), shown.c_str(), fault_text(word.fault));
      status = 1;
      continue;
    }
    const std::string folded = utf8_from_cp866(word.cp866);
    // The own list is asked first, which spares a dictionary pass. As it is refreshed after each
    // append, a word given twice is added once and then reported as known.
    if (own.contains(word.cp866) || pair_knows(word.cp866, *st, rules)) {
      std::printf(tr("%s: already known\n"), folded.c_str());
      continue;
    }
    if (!append_line(path, folded)) {
      const int err = errno;
      complain(program, tr("cannot write %s: %s"), path.c_str(), std::strerror(err));
      return 1;
    }
    // The word is in the list: a list unreadable now only keeps the words read before.
    static_cast<void>(own.refresh());
    std::printf(tr("%s: added to %s\n"), folded.c_str(), path.c_str());
  }
  std::fflush(stdout);
  return status;
}

int add_like(const Rules& rules, std::string_view word, std::string_view model,
             const LikeSources& sources) {
  const std::string program(rules.program);
  // The message goes in as an argument to "%s", so a percent sign in a word or path is not taken
  // as a format.
  const auto fail = [&program](const std::string& why) {
    complain(program, "%s", why.c_str());
    return 1;
  };
  const std::optional<std::string> dic = read_whole(sources.dic);
  const std::optional<std::string> aff = read_whole(sources.aff);
  if (!dic || !aff) {
    // When both files are missing, the .dic is the one named.
    return fail(
        formatted(tr("--like needs hunspell-ru's %s: install the Debian package hunspell-ru"),
                  (dic ? sources.aff : sources.dic).c_str()));
  }
  const std::string model_text(model);
  const std::optional<std::string> flags = headword_flags(*dic, model);
  if (!flags) {
    return fail(
        formatted(tr("\"%s\" is not a headword of %s"), model_text.c_str(), sources.dic.c_str()));
  }
  // Checking here avoids starting the expander for a word that would be refused anyway.
  const OwnWord checked = own_word(word, rules);
  if (checked.fault != WordFault::none) {
    return fail(formatted(tr("\"%s\" is not added: %s"), std::string(word).c_str(),
                          fault_text(checked.fault)));
  }
  // A model with flags "XY" turns "def" into "def/XY"; a model without flags leaves the bare word.
  const std::string entry = std::string(word) + (flags->empty() ? "" : "/" + *flags);
  const std::optional<std::string> entry_koi = recode(entry, "UTF-8", "KOI8-R");
  if (!entry_koi)
    return fail(
        formatted(tr("\"%s\" is not a Russian word KOI8-R can hold"), std::string(word).c_str()));
  std::string why;
  const auto forms = expand(*entry_koi, aff_in_koi8(*aff), sources.unmunch, why);
  if (!forms) return fail(why);
  std::vector<std::string> utf8;
  for (const std::string& f : *forms) {
    if (auto u = recode(f, "KOI8-R", "UTF-8")) utf8.push_back(*u);
  }
  // When the expander yields nothing usable, the word itself is still added.
  if (utf8.empty()) utf8.emplace_back(word);
  std::printf(tr("forms of %s like %s:"), std::string(word).c_str(), model_text.c_str());
  for (const std::string& f : utf8)
    std::printf(" %s", f.c_str());
  std::printf("\n");
  // The views point into the strings of utf8, which must stay unchanged until add_words returns.
  std::vector<std::string_view> views(utf8.begin(), utf8.end());
  return add_words(rules, views);
}

}  // namespace sc
