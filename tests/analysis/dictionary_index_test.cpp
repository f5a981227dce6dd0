// The in-memory index, whole and of just the tokens wanted, against the plain token-by-token scan
// from the file's start: the same verdict for every pair of typed texts, on tricky files and on
// generated ones that hold 13s, 26s, zero bytes and tokens too long to match, large enough for
// tokens to cross the reader's refills.
#include "analysis/dictionary_index.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/dictionary_scan.h"
#include "basic/basic_rules.h"
#include "checker/rules.h"
#include "generated.h"
#include "scratch.h"

namespace sc {
namespace {

using namespace std::string_literals;
using test::TempDir;
using test::text;

// One dictionary as a file, its index, and the scan's verdict to hold it against.
class Dictionary {
 public:
  explicit Dictionary(std::string_view bytes)
      : fd_(*TokenFile::open(dir_.write("dict.dat", bytes).c_str())),
        index_(DictionaryIndex::build(fd_)) {}

  bool built() const { return index_.has_value(); }

  // The index's verdict, after checking it against the scan's from the start.
  bool verdict(const Text& koren, const Text& slovo, const Rules& rules) {
    EXPECT_TRUE(fd_.rewind());
    const bool want = plain_scan_dictionary(koren, slovo, fd_, rules.analysis);
    const bool got = index_->contains(koren, slovo, rules.analysis);
    EXPECT_EQ(got, want) << "koren \"" << test::bytes_of(koren) << "\" slovo \""
                         << test::bytes_of(slovo) << "\"";
    // An index of just the tokens wanted, for this pair and the ones asked before it.
    DictionaryIndex::want(koren, slovo, rules.analysis, wanted_);
    const std::optional<DictionaryIndex> some = DictionaryIndex::build(fd_, wanted_);
    EXPECT_TRUE(some.has_value());
    if (some) {
      EXPECT_EQ(some->contains(koren, slovo, rules.analysis), want) << "wanted only";
      EXPECT_LE(some->size(), index_->size());
    }
    return got;
  }
  bool verdict(std::string_view koren, std::string_view slovo, const Rules& rules) {
    return verdict(text(koren, kLineFeed), text(slovo, 0), rules);
  }

 private:
  TempDir dir_;
  TokenFile fd_;
  std::optional<DictionaryIndex> index_;
  std::string wanted_;
};

struct Case {
  const char* what;
  std::string file;
  std::string koren;
  std::string slovo;
  bool found;
  const Rules* rules = &kFullRules;
};

const std::string k29(29, 'x');

const Case kCases[] = {
    {"root found", "dog cat\n", "cat", "cats", true},
    {"whole word found", "dog cats", "cat", "cats", true},
    {"neither", "dog cats\n", "ca", "catsx", false},
    {"13 dropped inside a token", "ca\rt\n", "cat", "x", true},
    {"13 joins two runs", "dog\rcat\n", "cat", "dogcat", true},
    {"CRLF lines", "dog\r\ncat\r\n", "cat", "x", true},
    {"26 ends the content",
     "dog\x1a"
     "cat\n",
     "cat", "cat", false},
    {"26 ends the token it is in", "ca\x1at\n", "ca", "x", true},
    {"zero byte ends the scan", "dog\0cat\n"s, "cat", "cat", false},
    {"zero byte ends the token before it", "dog\0cat\n"s, "dog", "x", true},
    {"tokens after a zero byte never match", "a \0b c d"s, "c", "d", false},
    {"zero byte first", "\0cat"s, "cat", "cat", false},
    {"token of 29 bytes matches", k29 + "\n", k29, "x", true},
    {"token of 30 bytes matches nothing", k29 + "y\n", k29, k29 + "y", false},
    {"nor as its first 29 bytes", k29 + "yz\n", k29, "x", false},
    {"a long token does not end the scan", k29 + "yz cat\n", "cat", "x", true},
    {"capitals folded on the typed side", "\xAA\xAE\xE2\n", "\x8A\x8E\x92", "x", true},
    {"capital Yo folded", "\xF1\xAB\n", "x", "\xF0\xAB", true},
    {"capitals in the file never match", "\x8A\x8E\x92\n", "\x8A\x8E\x92", "\xAA\xAE\xE2", false},
    {"no folding under the basic rules", "\xAA\xAE\xE2\n", "\x8A\x8E\x92", "\x8A\x8E\x92", false,
     &kBasicRules},
    {"capitals as typed under the basic rules", "\x8A\x8E\x92\n", "\x8A\x8E\x92", "x", true,
     &kBasicRules},
    {"Latin keeps its case", "Cat\n", "cat", "CAT", false},
    {"empty texts match nothing", "cat\n", "", "", false},
    {"typed white space matches nothing", "ca t\n", "ca t", "ca\tt", false, &kBasicRules},
    {"typed 13 matches nothing", "ca\rt cat\n", "ca\rt", "ca\rt", false, &kBasicRules},
    {"duplicates", "cat cat cat\n", "cat", "x", true},
    {"empty file", "", "cat", "cat", false},
};

TEST(DictionaryIndex, TrickyFiles) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Dictionary d(c.file);
    ASSERT_TRUE(d.built());
    EXPECT_EQ(d.verdict(c.koren, c.slovo, *c.rules), c.found);
  }
}

TEST(DictionaryIndex, TypedTextEndsAtZeroOrLineFeed) {
  Dictionary d("dog cat\n");
  Text koren = text("cat", kLineFeed);
  koren[4] = 'z';
  Text slovo = text("dog", 0);
  slovo[4] = 'z';
  EXPECT_TRUE(d.verdict(koren, slovo, kFullRules));
  const Text full = text(std::string(30, 'c'), 0);  // no end within its 30 bytes
  EXPECT_FALSE(d.verdict(full, full, kFullRules));
}

TEST(DictionaryIndex, FailsWhenTheFileCannotBeRewound) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[1]);
  TokenFile fd(fds[0]);
  errno = 0;
  EXPECT_FALSE(DictionaryIndex::build(fd).has_value());
  EXPECT_EQ(errno, ESPIPE);
}

// Generated files of bytes the token rules treat differently, and typed texts taken from their
// tokens, changed a little or not at all; the large ones put tokens of every length across the
// reader's refills.
TEST(DictionaryIndex, GeneratedFiles) {
  test::GeneratedFiles gen(20261226);
  constexpr std::size_t kRefill = std::size_t{1} << 18;
  for (int round = 0; round < 300; ++round) {
    const bool large = round % 10 == 0;
    const std::size_t size = large ? kRefill + 1000 + gen.pick(3 * kRefill) : gen.pick(400);
    // Large files get their odd bytes late or never, so that the scan reads past a refill.
    const std::size_t odd_rate = gen.pick(3) == 0 ? 0 : (large ? 200000 : 20) + gen.pick(200);
    const std::string file = gen.file(size, odd_rate);
    SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(file.size()) + " bytes");
    Dictionary d(file);
    ASSERT_TRUE(d.built());
    for (int k = 0; k < (large ? 12 : 40); ++k) {
      const Rules& rules = gen.pick(3) == 0 ? kBasicRules : kFullRules;
      const std::string koren = gen.some_text(large);
      d.verdict(koren, gen.some_text(large), rules);
    }
    if (::testing::Test::HasFailure()) break;  // one failing round tells enough
  }
}

// Long tokens placed across the reader's refill, the matching token right after them.
TEST(DictionaryIndex, TokensAcrossTheRefill) {
  constexpr std::size_t kRefill = std::size_t{1} << 18;
  for (std::size_t back = 0; back <= 40; ++back) {
    std::string file(kRefill - back, '\n');
    file.replace(0, 4, "ab \n");
    file += std::string(35, 'y') + " " + k29 + "\r\ncat " + std::string(1 + back % 29, 'z') + "\n";
    SCOPED_TRACE("back " + std::to_string(back));
    Dictionary d(file);
    ASSERT_TRUE(d.built());
    EXPECT_TRUE(d.verdict("cat", "x", kFullRules));
    EXPECT_TRUE(d.verdict(k29, "x", kFullRules));
    EXPECT_FALSE(d.verdict(std::string(29, 'y'), std::string(35, 'y'), kFullRules));
    EXPECT_TRUE(d.verdict(std::string(1 + back % 29, 'z'), "x", kBasicRules));
  }
}

}  // namespace
}  // namespace sc
