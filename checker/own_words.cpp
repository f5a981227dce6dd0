/*
 * Turns the lines of a word file into folded CP866 strings and answers whether a typed word or its
 * root is among them. refresh() passes each line through own_word() and keeps the ones without a
 * fault; contains() folds the typed text by the same rules, so both sides compare byte for byte.
 * Only refresh() changes the set, so an edit to the file counts from the next call of it.
 */
#include "checker/own_words.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "analysis/rasbor.h"
#include "checker/file_text.h"
#include "console/cp866.h"

namespace sc {

namespace {

// The longest word the checker can match: slovo holds 30 keys with the delimiter.
constexpr std::size_t kLongestWord = kTextSize - 1;

bool same_time(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The text at the start of t, up to its zero byte or line feed, folded as typed text is.
std::string typed(const Text& t, const AnalysisRules& rules) {
  std::string out;
  for (const unsigned char c : t) {
    if (c == 0 || c == kLineFeed) break;
    out += static_cast<char>(rules.fold_case ? rud(c) : c);
  }
  return out;
}

}  // namespace

// A variable set to an empty string counts as unset. The "" returned at the end makes refresh()
// succeed without touching the disk.
std::string own_words_path() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && *data != '\0') return std::string(data) + "/spellcheck/words";
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return std::string(home) + "/.local/share/spellcheck/words";
  return "";
}

OwnWord own_word(std::string_view utf8, const Rules& rules) {
  const auto fault = [](WordFault f) { return OwnWord{.cp866 = "", .fault = f}; };
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto rest =
        std::span(reinterpret_cast<const unsigned char*>(utf8.data()) + i, utf8.size() - i);
    const Utf8Char ch = decode_utf8(rest, true);
    i += ch.length;
    // Controls and blanks first: cp866_byte knows only 0x20-0x7E of the lower half.
    if (ch.valid && (ch.code_point < 0x20 || ch.code_point == 0x7F || ch.code_point == ' ' ||
                     ch.code_point == 0xA0)) {
      return fault(WordFault::blank);
    }
    const int byte = ch.valid ? cp866_byte(ch.code_point) : -1;
    if (byte < 0) return fault(WordFault::not_cp866);
    const auto c = static_cast<unsigned char>(byte);
    // Tested on the byte before folding, as the key would arrive.
    if (rules.is_delimiter(c)) return fault(WordFault::delimiter);
    out += static_cast<char>(rules.analysis.fold_case ? rud(c) : c);
  }
  if (out.empty()) return fault(WordFault::empty);
  // One byte a character by now: 29 Cyrillic letters, 58 bytes in UTF-8, still fit, and 30 do not.
  if (out.size() > kLongestWord) return fault(WordFault::too_long);
  return OwnWord{.cp866 = std::move(out), .fault = WordFault::none};
}

bool OwnWords::refresh() {
  if (path_.empty() || rules_ == nullptr) return true;
  struct stat st {};
  if (stat(path_.c_str(), &st) != 0) {
    // A folder that cannot be searched hides whether there is a list: none, as when missing.
    if (errno != ENOENT && errno != ENOTDIR && errno != EACCES) return false;
    words_.clear();
    // Forgets the stamp too, so a list that comes back with its old size and time is still read.
    seen_ = false;
    return true;
  }
  if (seen_ && st.st_size == size_ && same_time(st.st_mtim, mtime_)) return true;
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the test for a
  // regular file then turns it away.
  const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = S_ISDIR(st.st_mode) ? EISDIR : errno != 0 ? errno : EINVAL;
    close(fd);
    errno = err;
    return false;
  }
  const std::optional<std::string> read = read_whole(fd);
  const int err = errno;
  close(fd);
  if (!read) {
    errno = err;
    return false;
  }
  const std::string& text = *read;
  // Emptied only after the whole file was read, so a failed read leaves the earlier words in
  // place.
  words_.clear();
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A line at fault, an empty one included, is passed over and the rest still count.
    OwnWord word = own_word(line, *rules_);
    if (word.fault == WordFault::none) words_.insert(std::move(word.cp866));
    // Ends the loop with or without a last line feed: in "a\r\nb" the lines start at 0 and 3, and
    // the next start, 5, is past the size of 4.
    start = end + 1;
  }
  seen_ = true;
  // From the fstat() made before the read, so a write during it that moves the time brings another
  // read.
  size_ = st.st_size;
  mtime_ = st.st_mtim;
  return true;
}

// The word is tried before its root. An empty text matches nothing, so a caller without a root may
// pass an empty koren.
bool OwnWords::contains(const Text& koren, const Text& slovo) const {
  if (words_.empty() || rules_ == nullptr) return false;
  const std::string word = typed(slovo, rules_->analysis);
  if (!word.empty() && words_.contains(word)) return true;
  const std::string root = typed(koren, rules_->analysis);
  return !root.empty() && words_.contains(root);
}

}  // namespace sc
