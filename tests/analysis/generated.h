// Generated token files for the tests that hold a search against the plain scan: bytes the token
// rules treat differently (letters of both cases, white space, 13s, 26s and zero bytes), runs of
// every length around the longest token that can match, and typed texts taken from the tokens,
// changed a little or not at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace sc::test {

class GeneratedFiles {
 public:
  explicit GeneratedFiles(std::uint32_t seed) : rng_(seed) {}

  // A number from 0 to n - 1.
  std::size_t pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }

  // A file of at least size bytes; one byte in about odd_rate is a 13, a 26 or a zero byte (none
  // when odd_rate is 0).
  std::string file(std::size_t size, std::size_t odd_rate) {
    std::string file;
    tokens_.clear();
    std::string token;
    while (file.size() < size) {
      if (odd_rate != 0 && pick(odd_rate) == 0) {
        file += kOdd[pick(kOdd.size())];
      } else if (pick(5) == 0) {
        file += kBlanks[pick(kBlanks.size())];
        if (!token.empty()) tokens_.push_back(token);
        token.clear();
      } else {
        const std::size_t n = pick(8) == 0 ? 25 + pick(10) : 1 + pick(4);
        for (std::size_t i = 0; i < n; ++i) {
          token += kLetters[pick(kLetters.size())];
          file += token.back();
        }
      }
    }
    if (!token.empty()) tokens_.push_back(token);
    return file;
  }

  // A typed text: a few letters, or one of the last file's runs (with late, often one of its
  // last 50), cut short, one letter longer, with capitals for its small a's, or as it stands.
  std::string some_text(bool late = false) {
    if (tokens_.empty() || pick(5) == 0) return std::string(1 + pick(3), kLetters[pick(3)]);
    const std::size_t at =
        late && pick(2) == 0 ? tokens_.size() - 1 - pick(std::min<std::size_t>(tokens_.size(), 50))
                             : pick(tokens_.size());
    std::string t = tokens_[at];
    switch (pick(5)) {
      case 0:
        return t.substr(0, pick(t.size() + 1));
      case 1:
        return t + kLetters[pick(kLetters.size())];
      case 2:
        for (char& c : t) {
          if (c == '\xA0') c = '\x80';  // capitals fold to the small letters of the file
        }
        return t;
      default:
        return t;
    }
  }

 private:
  inline static const std::string kLetters = "abc\xA0\xA1\xE0\x80\x81\x90\xF0\xF1\x05\xFF";
  inline static const std::string kBlanks = " \n\n\n\t\v\f";
  inline static const std::string kOdd = std::string("\r\r\r\x1a") + '\0';

  std::mt19937 rng_;
  std::vector<std::string> tokens_;
};

}  // namespace sc::test
