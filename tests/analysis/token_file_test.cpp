#include "analysis/token_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "scratch.h"

namespace sc {
namespace {

using Read = TokenFile::Read;
using test::TempDir;

constexpr unsigned char kUntouched = 0xEE;

struct Got {
  Read read;
  std::string stored;  // what buf holds up to the first untouched byte
  bool operator==(const Got&) const = default;
};

void PrintTo(const Got& g, std::ostream* os) {
  *os << (g.read == Read::token      ? "token"
          : g.read == Read::too_long ? "too_long"
                                     : "none")
      << " \"";
  for (unsigned char c : g.stored) {
    if (c >= 32 && c < 127)
      *os << c;
    else
      *os << "\\x"
          << "0123456789abcdef"[c >> 4] << "0123456789abcdef"[c & 15];
  }
  *os << '"';
}

Got read_one(TokenFile& f, std::size_t size) {
  std::vector<unsigned char> buf(size, kUntouched);
  Read r = f.read(buf);
  std::size_t n = 0;
  while (n < size && buf[n] != kUntouched)
    ++n;
  return {r, std::string(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n))};
}

Got tok(std::string s) {
  return {Read::token, s + '\0'};
}
Got cut(std::string s) {
  return {Read::too_long, s + '\0'};
}
const Got kNone{Read::none, ""};

using namespace std::string_literals;
using namespace std::chrono_literals;

struct Case {
  const char* name;
  std::string content;
  std::size_t size;
  std::vector<Got> reads;  // every read up to and including the first none
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class TokenRules : public testing::TestWithParam<Case> {};

TEST_P(TokenRules, ReadsTokensInOrder) {
  const Case& c = GetParam();
  TempDir dir;
  auto f = TokenFile::open(dir.write("t.dat", c.content).c_str());
  ASSERT_TRUE(f);
  for (std::size_t i = 0; i < c.reads.size(); ++i) {
    EXPECT_EQ(read_one(*f, c.size), c.reads[i]) << "read " << i;
  }
  EXPECT_EQ(read_one(*f, c.size), kNone) << "the end stays the end";
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, TokenRules,
    testing::Values(
        Case{"empty_file", "", 8, {kNone}}, Case{"only_white", " \t\n\v\f\r ", 8, {kNone}},
        Case{"last_token_without_line_end", "ab", 8, {tok("ab"), kNone}},
        Case{"white_is_9_to_13_and_32",
             "a\tb\nc\vd\fe f",
             8,
             {tok("a"), tok("b"), tok("c"), tok("d"), tok("e"), tok("f"), kNone}},
        Case{"bytes_8_14_127_and_high_are_not_white",
             "a\x08"
             "b\x0e"
             "c\x7f\xa0\xff d",
             16,
             {tok("a\x08"
                  "b\x0e"
                  "c\x7f\xa0\xff"),
              tok("d"), kNone}},
        Case{"cr_inside_run_joins", "ab\rcd", 8, {tok("abcd"), kNone}},
        Case{"crs_are_dropped_not_white", "\r\rab\r\r\rcd\r", 8, {tok("abcd"), kNone}},
        Case{"cr_lf_separates", "ab\r\ncd\r\n", 8, {tok("ab"), tok("cd"), kNone}},
        Case{"ctrl_z_ends_content",
             "ab \x1a"
             "cd",
             8,
             {tok("ab"), kNone}},
        Case{"ctrl_z_ends_a_token",
             "ab\x1a"
             "cd",
             8,
             {tok("ab"), kNone}},
        Case{"ctrl_z_first",
             "\x1a"
             "ab",
             8,
             {kNone}},
        Case{
            "zero_begins_next_token", "ab\0cd ef"s, 8, {tok("ab"), tok("\0cd"s), tok("ef"), kNone}},
        Case{"zero_alone", "\0 x"s, 8, {tok("\0"s), tok("x"), kNone}},
        Case{"zeros_in_a_row", "\0\0x"s, 8, {tok("\0"s), tok("\0x"s), kNone}},
        Case{"zero_at_end", "ab\0"s, 8, {tok("ab"), tok("\0"s), kNone}},
        Case{"exactly_fits", "abc", 4, {tok("abc"), kNone}},
        Case{"too_long_consumes_rest", "abcdef gh", 4, {cut("abc"), tok("gh"), kNone}},
        Case{"too_long_by_one", "abcd", 4, {cut("abc"), kNone}},
        Case{"too_long_stops_at_zero", "abcdef\0x"s, 4, {cut("abc"), tok("\0x"s), kNone}},
        Case{"too_long_across_cr", "ab\rcd\re", 4, {cut("abc"), kNone}},
        Case{"one_byte_buffer", "a", 1, {{Read::too_long, "\0"s}, kNone}}),
    [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST(TokenFile, NoneLeavesTheBufferUntouched) {
  TempDir dir;
  auto f = TokenFile::open(dir.write("t.dat", "ab  \n").c_str());
  ASSERT_TRUE(f);
  std::vector<unsigned char> buf{'x', 'y', 'z', 0};
  EXPECT_EQ(f->read(buf), Read::token);
  buf = {'x', 'y', 'z', 0};
  EXPECT_EQ(f->read(buf), Read::none);
  EXPECT_EQ(buf, (std::vector<unsigned char>{'x', 'y', 'z', 0}));
}

// Tokens and dropped 13s straddle the reader's own buffer, which never holds the whole file.
TEST(TokenFile, TokensAcrossItsBufferBoundary) {
  std::string content;
  std::vector<std::string> expected;
  for (int i = 0; content.size() < 300000; ++i) {
    std::string t = "w" + std::to_string(i * 7919);
    content += t;
    if (i % 3 == 0) content += '\r';
    content += (i % 5 == 0) ? "\r\n" : " ";
    expected.push_back(t);
  }
  TempDir dir;
  auto f = TokenFile::open(dir.write("big.dat", content).c_str());
  ASSERT_TRUE(f);
  std::size_t n = 0;
  std::array<unsigned char, 30> buf{};
  while (f->read(buf) == Read::token) {
    ASSERT_LT(n, expected.size());
    ASSERT_EQ(std::string(reinterpret_cast<char*>(buf.data())), expected[n]) << "token " << n;
    ++n;
  }
  EXPECT_EQ(n, expected.size());
}

TEST(TokenFile, RewindStartsAgainFromTheFirstByte) {
  TempDir dir;
  auto f = TokenFile::open(dir.write("t.dat", "ab cd").c_str());
  ASSERT_TRUE(f);
  EXPECT_EQ(read_one(*f, 8), tok("ab"));
  EXPECT_TRUE(f->rewind());
  EXPECT_EQ(read_one(*f, 8), tok("ab"));
  EXPECT_EQ(read_one(*f, 8), tok("cd"));
  EXPECT_EQ(read_one(*f, 8), kNone);
  EXPECT_TRUE(f->rewind());
  EXPECT_EQ(read_one(*f, 8), tok("ab"));
}

TEST(TokenFile, RewindAfterCtrlZMakesTheContentReadableAgain) {
  TempDir dir;
  auto f = TokenFile::open(dir.write("t.dat",
                                     "ab\x1a"
                                     "cd")
                               .c_str());
  ASSERT_TRUE(f);
  EXPECT_EQ(read_one(*f, 8), tok("ab"));
  EXPECT_EQ(read_one(*f, 8), kNone);
  EXPECT_TRUE(f->rewind());
  EXPECT_EQ(read_one(*f, 8), tok("ab"));
  EXPECT_EQ(read_one(*f, 8), kNone);
}

// A pipe cannot be rewound: the failure is reported and reading goes on where it stood.
TEST(TokenFile, FailedRewindOnAPipeKeepsReading) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string content = "ab cd ef";
  ASSERT_EQ(write(fds[1], content.data(), content.size()), static_cast<ssize_t>(content.size()));
  close(fds[1]);
  TokenFile f(fds[0]);
  EXPECT_EQ(read_one(f, 8), tok("ab"));
  errno = 0;
  EXPECT_FALSE(f.rewind());
  EXPECT_EQ(errno, ESPIPE);
  EXPECT_EQ(read_one(f, 8), tok("cd"));
  EXPECT_EQ(read_one(f, 8), tok("ef"));
  EXPECT_EQ(read_one(f, 8), kNone);
}

TEST(TokenFile, OpenFailsWithErrno) {
  TempDir dir;
  errno = 0;
  EXPECT_FALSE(TokenFile::open((dir.path() / "missing.dat").c_str()));
  EXPECT_EQ(errno, ENOENT);
  errno = 0;
  EXPECT_FALSE(TokenFile::open(dir.path().c_str()));
  EXPECT_EQ(errno, EISDIR);
}

// A descriptor that cannot be read (here a directory) reads as an empty file.
TEST(TokenFile, ReadErrorCountsAsTheEnd) {
  TempDir dir;
  int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  TokenFile f(fd);
  EXPECT_EQ(read_one(f, 8), kNone);
}

TEST(TokenFile, MovedFileReadsOnWhereItStood) {
  TempDir dir;
  auto f = TokenFile::open(dir.write("t.dat", "ab cd ef").c_str());
  ASSERT_TRUE(f);
  EXPECT_EQ(read_one(*f, 8), tok("ab"));
  const unsigned char* unread = f->chunk().data();
  TokenFile g = std::move(*f);
  EXPECT_EQ(g.chunk().data(), unread) << "the buffer moves with the file, it is not copied";
  EXPECT_EQ(read_one(g, 8), tok("cd"));
  auto h = TokenFile::open(dir.write("u.dat", "xy").c_str());
  ASSERT_TRUE(h);
  *h = std::move(g);
  EXPECT_EQ(read_one(*h, 8), tok("ef"));
  EXPECT_TRUE(h->rewind());
  EXPECT_EQ(read_one(*h, 8), tok("ab"));
}

// A FIFO in a scratch directory, opened as a data file, with a writer of the test's own that
// keeps its reads waiting instead of ending.
struct WaitingFifo {
  TempDir dir;
  std::string path = (dir.path() / "fifo.dat").string();
  int writer = -1;
  std::optional<TokenFile> file;

  WaitingFifo() {
    if (mkfifo(path.c_str(), 0600) != 0) return;
    file = TokenFile::open(path.c_str());
    writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  }
  ~WaitingFifo() {
    if (writer >= 0) close(writer);
  }
  WaitingFifo(const WaitingFifo&) = delete;
  WaitingFifo& operator=(const WaitingFifo&) = delete;
  void put(std::string_view bytes) const {
    ASSERT_EQ(write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // One read on another thread, so that a read that blocks for good fails the test instead of
  // hanging it: the writer then goes, and the read ends.
  Got read_within(TokenFile& f) {
    auto reading = std::async(std::launch::async, [&f] { return read_one(f, 8); });
    if (reading.wait_for(10s) == std::future_status::timeout) {
      ADD_FAILURE() << "the read blocked for good";
      close(writer);
      writer = -1;
    }
    return reading.get();
  }
};

// The wait is called only when a read would block, with the file's descriptor; what it lets in
// is read as if the read had waited itself.
TEST(TokenFileWait, IsCalledOnlyWhenAReadWouldBlock) {
  WaitingFifo fifo;
  ASSERT_TRUE(fifo.file);
  ASSERT_GE(fifo.writer, 0);
  std::vector<int> waited;
  fifo.file->set_read_wait([&](int fd) {
    waited.push_back(fd);
    fifo.put(waited.size() == 1 ? "ab " : "cd");
  });
  // Written before the read: no wait.
  fifo.put("xy ");
  EXPECT_EQ(read_one(*fifo.file, 8), tok("xy"));
  EXPECT_TRUE(waited.empty());
  // The FIFO empty: one wait, then the bytes it let in.
  EXPECT_EQ(fifo.read_within(*fifo.file), tok("ab"));
  ASSERT_EQ(waited.size(), 1u);
  // A token that the wait's bytes leave unfinished waits again; the writer gone, it ends there.
  fifo.file->set_read_wait([&](int fd) {
    waited.push_back(fd);
    fifo.put("cd");
    close(fifo.writer);
    fifo.writer = -1;
  });
  EXPECT_EQ(fifo.read_within(*fifo.file), tok("cd"));
  EXPECT_EQ(fifo.read_within(*fifo.file), kNone);
  ASSERT_EQ(waited.size(), 2u);
  EXPECT_EQ(waited[0], waited[1]);
  EXPECT_GT(waited[0], 2) << "a data file is never a standard descriptor here";
}

// A regular file never blocks: a large one read through many refills of the buffer, and rewound,
// never calls the wait.
TEST(TokenFileWait, IsNeverCalledForARegularFile) {
  TempDir dir;
  std::string content;
  while (content.size() < 700000)
    content += "word ";
  auto f = TokenFile::open(dir.write("big.dat", content).c_str());
  ASSERT_TRUE(f);
  int waits = 0;
  f->set_read_wait([&](int) { ++waits; });
  std::array<unsigned char, 30> buf{};
  for (int pass = 0; pass < 2; ++pass) {
    std::size_t n = 0;
    while (f->read(buf) == Read::token)
      ++n;
    EXPECT_EQ(n, content.size() / 5);
    EXPECT_TRUE(f->rewind());
  }
  EXPECT_EQ(waits, 0);
}

// Without a wait a read waits by itself for the writer's bytes: "would block" is never the end.
TEST(TokenFileWait, WithoutOneAReadWaitsForTheBytes) {
  WaitingFifo fifo;
  ASSERT_TRUE(fifo.file);
  ASSERT_GE(fifo.writer, 0);
  std::thread writer([&] { fifo.put("late "); });
  EXPECT_EQ(fifo.read_within(*fifo.file), tok("late"));
  writer.join();
}

// The wait moves with the file.
TEST(TokenFileWait, MovesWithTheFile) {
  WaitingFifo fifo;
  ASSERT_TRUE(fifo.file);
  ASSERT_GE(fifo.writer, 0);
  int waits = 0;
  fifo.file->set_read_wait([&](int) {
    ++waits;
    fifo.put("ab ");
  });
  TokenFile moved = std::move(*fifo.file);
  EXPECT_EQ(fifo.read_within(moved), tok("ab"));
  EXPECT_EQ(waits, 1);
}

}  // namespace
}  // namespace sc
