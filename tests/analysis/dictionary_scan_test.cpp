// The fast dictionary scan against the plain token-by-token scan: the same verdict, and the
// stream left at the same token, on tricky files and on random ones, for every kernel this
// processor runs.
#include "analysis/dictionary_scan.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "basic/basic_rules.h"
#include "checker/rules.h"
#include "generated.h"
#include "scratch.h"

namespace sc {
namespace {

using namespace std::string_literals;
using test::text;

std::vector<ScanKernel> kernels() {
  std::vector<ScanKernel> ks{ScanKernel::portable};
#if defined(__SSE2__)
  ks.push_back(ScanKernel::sse2);
  if (best_scan_kernel() == ScanKernel::avx2) ks.push_back(ScanKernel::avx2);
#endif
  return ks;
}

const char* name_of(ScanKernel k) {
  switch (k) {
    case ScanKernel::avx2:
      return "avx2";
    case ScanKernel::sse2:
      return "sse2";
    case ScanKernel::portable:
      break;
  }
  return "portable";
}

// The bytes as a file of its own, rewound, in memory.
TokenFile file_of(std::string_view bytes) {
  const int fd = memfd_create("dict.dat", MFD_CLOEXEC);
  EXPECT_GE(fd, 0);
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  lseek(fd, 0, SEEK_SET);
  return TokenFile(fd);
}

// What a scan decides and where it leaves the stream: the verdicts of three scans in a row on
// the same stream, never rewound, then the next tokens the reader gives.
struct Outcome {
  std::vector<bool> found;
  std::vector<std::string> next;
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
  *os << "found";
  for (bool f : o.found)
    *os << ' ' << f;
  *os << ", next";
  for (const std::string& t : o.next) {
    *os << " \"";
    for (unsigned char c : t) {
      if (c >= 32 && c < 127)
        *os << c;
      else
        *os << "\\x"
            << "0123456789abcdef"[c >> 4] << "0123456789abcdef"[c & 15];
    }
    *os << '"';
  }
}

template <class Scan>
Outcome outcome(std::string_view file, const Text& koren, const Text& slovo, const Rules& rules,
                Scan scan) {
  TokenFile fd = file_of(file);
  Outcome o;
  for (int i = 0; i < 3; ++i)
    o.found.push_back(scan(koren, slovo, fd, rules.analysis));
  for (int i = 0; i < 3; ++i) {
    Text dword{};
    const TokenFile::Read got = fd.read(dword);
    if (got == TokenFile::Read::none) break;
    std::string t(reinterpret_cast<const char*>(dword.data()));
    o.next.push_back(got == TokenFile::Read::too_long ? t + "..." : t);
  }
  return o;
}

// The plain scan's outcome, after checking that every kernel gives the same.
Outcome differ(std::string_view file, const Text& koren, const Text& slovo, const Rules& rules) {
  const Outcome want = outcome(file, koren, slovo, rules, plain_scan_dictionary);
  for (ScanKernel k : kernels()) {
    const Outcome got =
        outcome(file, koren, slovo, rules,
                [k](const Text& kr, const Text& sl, TokenFile& fd, const AnalysisRules& r) {
                  return fast_scan_dictionary(kr, sl, fd, r, k);
                });
    EXPECT_EQ(got, want) << "kernel " << name_of(k);
  }
  return want;
}

struct Case {
  const char* what;
  std::string file;
  std::string koren;  // ends at a line feed
  std::string slovo;  // ends at a zero byte
  bool found;         // the verdict of the first scan
  const Rules* rules = &kFullRules;
};

const std::string k29(29, 'x');

const Case kCases[] = {
    {"match at the very start", "cat dog", "cat", "cats", true},
    {"match at the very end, no line feed", "dog cat", "cat", "cats", true},
    {"match by the whole word only", "dog cats\n", "cat", "cats", true},
    {"needle inside a longer token", "concatenate scat cats2 2cat\n", "cat", "xcat", false},
    {"13 inside a token joins it", "ca\rt\n", "cat", "cat", true},
    {"13s inside a token join it", "c\r\r\rat\n", "cat", "cat", true},
    {"13 joins the needle to the next run", "cat\rdog\n", "cat", "cat", false},
    {"13 joins the previous run to the needle", "dog\rcat\n", "cat", "cat", false},
    {"13 between two runs makes one token", "dog\rcat\n", "dogcat", "x", true},
    {"CRLF lines", "dog\r\ncat\r\nbox\r\n", "cat", "cat", true},
    {"13 next to white space", "dog \r cat\r\n\r\n", "cat", "cat", true},
    {"13 at the start and end", "\rcat\r", "cat", "cat", true},
    {"13s around the needle joined on one side", "\r\r\ncat\r\rx", "cat", "cat", false},
    {"26 ends the content",
     "dog\x1a"
     "cat\n",
     "cat", "cat", false},
    {"26 ends the token it is in", "ca\x1at\n", "ca", "ca", true},
    {"26 first",
     "\x1a"
     "cat",
     "cat", "cat", false},
    {"zero byte ends the scan", "dog\0cat\n"s, "cat", "cat", false},
    {"zero byte ends the token before it", "dog\0cat\n"s, "dog", "dog", true},
    {"token after a zero byte is not looked at", "x \0cat cat"s, "cat", "cat", false},
    {"zero byte first", "\0cat"s, "cat", "cat", false},
    {"zero bytes in a row", "a\0\0cat b"s, "b", "b", false},
    {"token of 29 bytes matches", "dog " + k29 + "\n", k29, "x", true},
    {"token of 30 bytes matches nothing", "dog " + k29 + "y\n", k29, k29, false},
    {"long token ending in the needle", std::string(40, 'y') + "cat\n", "cat", "cat", false},
    {"long token starting with the needle", "cat" + std::string(40, 'y') + " x", "cat", "cat",
     false},
    {"typed text with a tab", "ca\tt ca t\n", "ca\tt", "ca\tt", false, &kBasicRules},
    {"typed text with a 13", "ca\rt\n", "ca\rt", "ca\rt", false, &kBasicRules},
    {"typed text with a 26", "ca\x1at\n", "ca\x1at", "ca\x1at", false, &kBasicRules},
    {"typed text with a space", "ca t\n", "ca t", "ca t", false, &kBasicRules},
    {"typed text with a vertical tab", "ca\vt\n", "ca\vt", "ca\vt", false, &kBasicRules},
    {"capital Cyrillic folded on the typed side", "\xAA\xAE\xE2\n", "\x8A\x8E\x92", "x", true},
    {"capital Cyrillic in the file never matches", "\x8A\x8E\x92\n", "\x8A\x8E\x92", "x", false},
    {"capital Yo folded", "\xF1\xAB\xAA\xA0\n", "x", "\xF0\xAB\xAA\xA0", true},
    {"no folding under the basic rules", "\xAA\xAE\xE2\n", "\x8A\x8E\x92", "\x8A\x8E\x92", false,
     &kBasicRules},
    {"capitals match as typed under the basic rules", "\x8A\x8E\x92\n", "\x8A\x8E\x92", "x", true,
     &kBasicRules},
    {"Latin letters keep their case", "Cat\n", "cat", "cAT", false},
    {"empty root matches nothing", "cat\n", "", "x", false},
    {"control bytes are part of tokens",
     "\x05"
     "cat cat\x1f \x7f"
     "cat cat\n",
     "cat", "cat", true},
    {"control byte before the needle",
     "\x05"
     "cat cat\x1f\n",
     "cat", "cat", false},
    {"one-byte needle", "ab b a\n", "a", "b", true},
    {"several matches: the stream stops after the first", "a b a b a c\n", "a", "b", true},
    {"white space of every kind", "\t\v\fcat\t", "cat", "cat", true},
    {"byte 0xFF and 0xA0", "\xFF\xA0 \xA0\xFF\n", "\xA0\xFF", "x", true},
};

TEST(DictionaryScan, TrickyFiles) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const Outcome got = differ(c.file, text(c.koren, kLineFeed), text(c.slovo, 0), *c.rules);
    EXPECT_EQ(got.found.front(), c.found);
  }
}

TEST(DictionaryScan, TypedTextEndsAtZeroOrLineFeed) {
  // koren ends at its line feed, slovo at its zero byte; bytes after the end do not count, and
  // a text without an end in its 30 bytes matches nothing.
  Text koren = text("cat", '\n');
  koren[4] = 'z';
  Text slovo = text("dog", 0);
  slovo[4] = 'z';
  EXPECT_EQ(differ("dog\n", koren, slovo, kFullRules).found.front(), true);
  EXPECT_EQ(differ("cat\n", koren, slovo, kFullRules).found.front(), true);
  const Text full = text(std::string(30, 'x'), 0);
  EXPECT_EQ(differ(k29 + " " + std::string(30, 'x') + "\n", full, full, kFullRules).found.front(),
            false);
}

// A filler of short lines of exactly n bytes, each token "ab".
std::string filler(std::size_t n) {
  std::string s;
  while (s.size() + 3 <= n)
    s += "ab\n";
  s.append(n - s.size(), '\n');
  return s;
}

TEST(DictionaryScan, TokensAcrossBufferBoundaries) {
  // Tails placed just before the places where the search's words and stretches and the reader's
  // buffer may end, with enough after them for the search to look at them in bulk.
  const std::vector<std::string> tails = {
      "cat\n",          "cat",         "ca\rt\n",          "cat\r\n",
      "x\rcat\n",       "cat\rdog\n",  "cat\0dog"s,        "cat\x1a",
      "\0cat"s,         k29 + "cat\n", "cat" + k29 + "\n", "ca\r\rt\r\r\n",
      "dog\r\ncat\r\n", "ca\x1at\n",   "cat\x1a" + k29,
  };
  // A text that holds a 26 can match no token, even one the search would see cut by the end of
  // the content.
  const Text with_eof = text("ca\x1at", 0);
  // The reader fills its whole buffer from a file larger than it.
  const std::size_t buffer = file_of(filler(1 << 20)).chunk().size();
  for (const std::size_t edge : {std::size_t{64}, std::size_t{4032}, std::size_t{4096}, buffer}) {
    for (std::size_t back = 0; back <= 36; ++back) {
      // Near the reader's buffer, where every file is large, a few places on either side of it.
      if (edge == buffer && back > 5 && back != 13 && back != 21 && (back < 28 || back > 31)) {
        continue;
      }
      for (const std::string& tail : tails) {
        const std::string file = filler(edge - back) + tail + "\n" + filler(300);
        SCOPED_TRACE("edge " + std::to_string(edge) + " back " + std::to_string(back));
        differ(file, text("cat", '\n'), text("cats", 0), kFullRules);
        differ(file, text("zz", '\n'), with_eof, kBasicRules);
      }
    }
  }
}

TEST(DictionaryScan, NeedleFoundAfterAWholeBufferOfCrlfLines) {
  std::string file;
  while (file.size() < 600000)
    file += "ab\r\n";
  file += "cat\r\n";
  EXPECT_TRUE(differ(file, text("cat", '\n'), text("x", 0), kFullRules).found.front());
}

// Random files from bytes the token rules treat differently, and texts taken from their tokens,
// changed a little or not at all.
TEST(DictionaryScan, RandomFiles) {
  test::GeneratedFiles gen(20240611);
  const auto pick = [&gen](std::size_t n) { return gen.pick(n); };
  for (int round = 0; round < 400; ++round) {
    const bool large = round % 8 == 0;
    const std::size_t size = large ? 100000 + pick(500000) : pick(300);
    const std::size_t odd_rate = pick(4) == 0 ? 0 : 20 + pick(large ? 100000 : 200);
    const std::string file = gen.file(size, odd_rate);
    const auto some_text = [&gen] { return gen.some_text(); };
    const Rules& rules = pick(3) == 0 ? kBasicRules : kFullRules;
    SCOPED_TRACE("round " + std::to_string(round));
    differ(file, text(some_text(), '\n'), text(some_text(), 0), rules);
    if (::testing::Test::HasFailure()) break;  // one failing round tells enough
  }
}

}  // namespace
}  // namespace sc
