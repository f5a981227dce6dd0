#include "checker/list_mode.h"

#include <fcntl.h>
#include <unistd.h>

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

// The lines printed for words not found, in the locale's set.
class Listing {
 public:
  explicit Listing(const Charset& charset) : charset_(charset) {
    // Room for any word, so that printing one allocates nothing inside the key loop.
    word_.reserve(4 * kTextSize);
  }

  // With suggestions, " -> " and the words joined by ", " follow the word.
  void print(const char* name, const TextKey& at, const Text& slovo,
             const std::vector<Text>& suggestions = {}) {
    word_.clear();
    append(slovo);
    for (std::size_t i = 0; i < suggestions.size(); ++i) {
      word_ += i == 0 ? " -> " : ", ";
      append(suggestions[i]);
    }
    std::fprintf(stdout, "%s:%u:%u: ", name, static_cast<unsigned>(at.line),
                 static_cast<unsigned>(at.column));
    std::fwrite(word_.data(), 1, word_.size(), stdout);
    std::fputc('\n', stdout);
    any = true;
  }

  bool any = false;

 private:
  void append(const Text& t) {
    for (std::size_t i = 0; i < t.size() && t[i] != 0; ++i) {
      const unsigned char c = t[i];
      charset_.append_glyph(word_, c < ' ' || c == 127 ? ' ' : c);
    }
  }

  const Charset& charset_;
  std::string word_;
};

// The whole of a file, or of standard input for "-"; nullopt with errno set when it cannot be
// read. Throws std::bad_alloc.
std::optional<std::string> read_all(const char* path) {
  const bool is_stdin = std::string_view(path) == "-";
  const int fd = is_stdin ? STDIN_FILENO : ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  std::array<char, 1 << 16> buf;
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      if (!is_stdin) ::close(fd);
      errno = err;
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buf.data(), static_cast<std::size_t>(n));
  }
  if (!is_stdin) ::close(fd);
  return text;
}

void complain(const Rules& rules, const char* what, const char* name, int err) {
  const std::string program(rules.program);
  std::fprintf(stderr, "%s: %s %s: %s\n", program.c_str(), what, name, std::strerror(err));
}

}  // namespace

int run_list(const Rules& rules, std::span<char* const> args) {
  const std::string program(rules.program);
  std::vector<const char*> files;
  bool options = true;
  bool suggestions = false;
  for (const char* arg : args) {
    const std::string_view a = arg;
    if (options && a == "--") {
      options = false;
    } else if (options && a == "--suggest") {
      suggestions = true;
    } else if (options && a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "%s: unknown argument '%s'; try '%s --help'\n", program.c_str(), arg,
                   program.c_str());
      return kListError;
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) files.push_back("-");
  if (fcntl(STDOUT_FILENO, F_GETFD) < 0) {
    complain(rules, "cannot write", "standard output", errno);
    return kListError;
  }

  std::optional<CheckerState> st = open_data_files(rules);
  if (!st) return kListError;
  const std::optional<DictionaryIndex> index = DictionaryIndex::build(st->fd);
  if (!index) {
    complain(rules, "cannot read", "dict.dat", errno);
    return kListError;
  }
  // Nothing was read from it yet: where a rewind fails, it stands at its start all the same.
  st->fs.rewind();
  AffixTable table;
  table.load(st->fs);
  const Verdict verdict = in_memory_verdict(*index, table, rules.analysis);

  const Charset charset = Charset::from_locale();
  Listing listing(charset);
  bool failed = false;
  for (const char* name : files) {
    std::optional<std::string> text;
    try {
      text = read_all(name);
      // The end of a file counts as a line break, so that its last word is checked too.
      if (text && !text->empty() && text->back() != '\n' && text->back() != '\r')
        text->push_back('\n');
    } catch (const std::bad_alloc&) {
      errno = ENOMEM;
      text.reset();
    }
    if (!text) {
      complain(rules, "cannot read", name, errno);
      failed = true;
      continue;
    }
    TextKeys keys(*text, charset);
    KeyFeed feed(keys, *st);
    st->slovo.fill(0);
    st->judge = [&](Text& slovo) {
      const Lookup res = lookup(slovo, table, *index, rules);
      if (res.looked_up && !res.found && slovo[0] != 0) {
        std::vector<Text> words;
        try {
          if (suggestions) words = suggest(slovo, verdict);
        } catch (const std::bad_alloc&) {
          feed.out_of_memory = true;
        }
        listing.print(name, feed.first(), slovo, words);
      }
      return res;
    };
    key_loop(*st, feed, rules);
    if (feed.out_of_memory) {
      complain(rules, "cannot check", name, ENOMEM);
      failed = true;
    }
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    complain(rules, "cannot write", "standard output", errno);
    return kListError;
  }
  return failed ? kListError : listing.any ? kListSome : kListNone;
}

}  // namespace sc
