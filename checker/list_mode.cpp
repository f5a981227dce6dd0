#include "checker/list_mode.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/affix_table.h"
#include "analysis/dictionary_index.h"
#include "analysis/suggest.h"
#include "checker/checker.h"
#include "checker/data_files.h"
#include "checker/file_text.h"
#include "checker/messages.h"
#include "checker/suggestions.h"
#include "checker/text_keys.h"
#include "console/charset.h"
#include "console/console.h"

namespace sc {

namespace {

// A console that draws nothing: getche hands out the keys of a text and notes where each one
// came from, by the place in slovo the key loop stores it at.
class KeyFeed final : public Console {
 public:
  KeyFeed(TextKeys& keys, const CheckerState& st) : keys_(keys), st_(st) {}

  Key getche() override {
    try {
      const std::optional<TextKey> k = keys_.next();
      if (!k) return {.kind = Key::Kind::end_of_input};
      at_[static_cast<std::size_t>(st_.s)] = *k;
      return {.kind = Key::Kind::byte, .byte = k->byte};
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
      return {.kind = Key::Kind::read_error};
    }
  }
  void putch(unsigned char) override {}
  void textcolor(int) override {}
  int wherex() override { return 1; }
  int wherey() override { return 1; }
  void gotoxy(int, int) override {}
  void delay(int) override {}
  void perror(const char*, int) override {}

  // Where the first letter of the word in slovo came from.
  const TextKey& first() const { return at_[0]; }

  bool out_of_memory = false;

 protected:
  void write_console(std::span<const unsigned char>) override {}
  void write_stdout(std::span<const unsigned char>) override {}

 private:
  TextKeys& keys_;
  const CheckerState& st_;
  std::array<TextKey, kTextSize> at_{};
};

// A word looked up, its verdict still to come: where its first letter stands, slovo with its
// delimiter replaced by a zero byte, its root.
struct Looked {
  std::size_t file = 0;
  TextKey at;
  Text slovo{};
  Text koren{};
};

// Appends a text in the locale's set, a control byte as a blank.
void append(const Text& t, const Charset& charset, std::string& buf) {
  for (std::size_t i = 0; i < t.size() && t[i] != 0; ++i) {
    const unsigned char c = t[i];
    charset.append_glyph(buf, c < ' ' || c == 127 ? ' ' : c);
  }
}

// Prints "FILE:LINE:COLUMN: WORD" for a word, with suggestions " -> " and the words joined by
// ", ".
void print(const char* name, const Looked& w, const std::vector<Text>& suggestions,
           const Charset& charset, std::string& buf) {
  buf.clear();
  append(w.slovo, charset, buf);
  for (std::size_t i = 0; i < suggestions.size(); ++i) {
    buf += i == 0 ? " -> " : ", ";
    append(suggestions[i], charset, buf);
  }
  std::fprintf(stdout, "%s:%u:%u: ", name, static_cast<unsigned>(w.at.line),
               static_cast<unsigned>(w.at.column));
  std::fwrite(buf.data(), 1, buf.size(), stdout);
  std::fputc('\n', stdout);
}

// Types the text of file number f into the key loop, adding each word looked up to words and the
// texts it needs to wanted; false when memory ran out.
bool type_text(std::string_view text, std::size_t f, const Charset& charset,
               const AffixTable& table, const Rules& rules, CheckerState& st,
               std::vector<Looked>& words, std::string& wanted) {
  TextKeys keys(text, charset);
  KeyFeed feed(keys, st);
  st.slovo.fill(0);
  // Taken as found meanwhile, which draws nothing anyway; judged once every text is typed.
  st.judge = [&](Text& slovo) {
    Lookup res = lookup(slovo, table, rules);
    if (!res.looked_up || slovo[0] == 0) return res;
    try {
      words.push_back({.file = f, .at = feed.first(), .slovo = slovo, .koren = res.koren});
      DictionaryIndex::want(res.koren, slovo, rules.analysis, wanted);
    } catch (const std::bad_alloc&) {
      feed.out_of_memory = true;
    }
    res.found = true;
    return res;
  };
  key_loop(st, feed, rules);
  st.judge = nullptr;
  return !feed.out_of_memory;
}

// The whole of a file, or of standard input for "-"; nullopt with errno set when it cannot be
// read. Throws std::bad_alloc.
std::optional<std::string> read_all(const char* path) {
  const bool is_stdin = std::string_view(path) == "-";
  return is_stdin ? read_whole(STDIN_FILENO) : read_whole(std::string(path));
}

}  // namespace

int run_list(const Rules& rules, std::span<const std::string_view> names, bool suggestions) {
  const std::string program(rules.program);
  std::vector<std::string> files(names.begin(), names.end());
  if (files.empty()) files.emplace_back("-");
  if (fcntl(STDOUT_FILENO, F_GETFD) < 0) {
    const int err = errno;
    complain(program, tr("cannot write to standard output: %s"), std::strerror(err));
    return kListError;
  }

  std::optional<CheckerState> st = open_data_files(rules);
  if (!st) return kListError;
  // Nothing was read from it yet: where a rewind fails, it stands at its start all the same.
  static_cast<void>(st->fs.rewind());
  AffixTable table;
  table.load(st->fs);

  // The words of every file first, then the dictionary read once for just the texts they need.
  const Charset charset = Charset::from_locale();
  std::vector<Looked> words;
  std::string wanted;
  bool failed = false;
  for (std::size_t f = 0; f < files.size(); ++f) {
    std::optional<std::string> text;
    bool out_of_memory = false;
    try {
      text = read_all(files[f].c_str());
      // The end of a file counts as a line break, so that its last word is checked too.
      if (text && !text->empty() && text->back() != '\n' && text->back() != '\r')
        text->push_back('\n');
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
    }
    if (!text || out_of_memory) {
      const int err = out_of_memory ? ENOMEM : errno;
      complain(program, tr("cannot read %s: %s"), files[f].c_str(), std::strerror(err));
      failed = true;
      continue;
    }
    const bool short_of_memory = !type_text(*text, f, charset, table, rules, *st, words, wanted);
    if (short_of_memory) {
      complain(program, tr("cannot check %s: %s"), files[f].c_str(), std::strerror(ENOMEM));
      failed = true;
    }
  }

  // Suggestions are words the text never held: they need the whole dictionary.
  const std::optional<DictionaryIndex> index =
      suggestions ? DictionaryIndex::build(st->fd) : DictionaryIndex::build(st->fd, wanted);
  if (!index) {
    const int err = errno;
    complain(program, tr("cannot read %s: %s"), "dict.dat", std::strerror(err));
    return kListError;
  }
  std::optional<Suggestions> offer;
  if (suggestions) offer.emplace(*index, table, st->own, rules.analysis);
  bool any = false;
  std::string buf;
  buf.reserve(4 * kTextSize);
  for (const Looked& w : words) {
    if (is_number(w.koren) || is_number(w.slovo) ||
        index->contains(w.koren, w.slovo, rules.analysis) || st->own.contains(w.koren, w.slovo)) {
      continue;
    }
    std::vector<Text> offered;
    try {
      if (offer) offered = (*offer)(w.slovo);
    } catch (const std::bad_alloc&) {
      complain(program, tr("cannot suggest for a word of %s: %s"), files[w.file].c_str(),
               std::strerror(ENOMEM));
      failed = true;
    }
    print(files[w.file].c_str(), w, offered, charset, buf);
    any = true;
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    const int err = errno;
    complain(program, tr("cannot write to standard output: %s"), std::strerror(err));
    return kListError;
  }
  return failed ? kListError : any ? kListSome : kListNone;
}

}  // namespace sc
