// The look-up decision without a console, and velmo's reports and counter.
#include "checker/lookup.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "checker/checker.h"
#include "tests/checker/checker_fixture.h"

namespace sc::test {
namespace {

using namespace std::string_literals;

Text text(std::string_view bytes) {
  Text t{};
  std::memcpy(t.data(), bytes.data(), std::min(bytes.size(), t.size()));
  return t;
}

std::string str(const Text& t) {
  std::size_t n = 0;
  while (n < t.size() && t[n] != 0 && t[n] != kLineFeed)
    ++n;
  return std::string(reinterpret_cast<const char*>(t.data()), n);
}

// A token file over a pipe already holding bytes: it cannot be rewound.
TokenFile pipe_file(std::string_view bytes) {
  int p[2];
  EXPECT_EQ(pipe(p), 0);
  EXPECT_EQ(write(p[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(p[1]);
  return TokenFile(p[0]);
}

struct Case {
  std::string word;  // typed, with its delimiter
  bool found;
};

class Lookups : public testing::Test {
 protected:
  Lookup run(const DataDir& dir, std::string_view typed) {
    CheckerState st = dir.open();
    slovo = text(typed);
    VirtualConsole con;
    const Lookup res = lookup(slovo, st.fd, st.fs, kFullRules, &con);
    EXPECT_EQ(con.stderr_bytes(), "") << "files are rewound without a report";
    return res;
  }
  Text slovo{};
};

TEST_F(Lookups, TooLongTokenMatchesNothingAndTheScanGoesOn) {
  const std::string t30 = "qwertyuiopqwertyuiopqwertyuiop";
  const std::string t29 = "mnbvcxzlkjmnbvcxzlkjmnbvcxzlk";
  const DataDir dir(t30 + "\n" + t30 + "xyz\nzebra\n" + t29 + "\n");
  for (const Case& c : {Case{t30.substr(0, 29) + " ", false}, Case{"zebra ", true},
                        Case{t29 + " ", true}, Case{t29.substr(0, 28) + " ", false}}) {
    const Lookup res = run(dir, c.word);
    EXPECT_TRUE(res.looked_up) << c.word;
    EXPECT_EQ(res.found, c.found) << c.word;
  }
}

TEST_F(Lookups, ScanStopsAtATokenStartingWithAZeroByte) {
  const DataDir dir("cat \0zebra box"s);
  for (const Case& c : {Case{"cat ", true}, Case{"zebra ", false}, Case{"box ", false}}) {
    EXPECT_EQ(run(dir, c.word).found, c.found) << c.word;
  }
}

TEST_F(Lookups, EmptyWordIsNeverFound) {
  const DataDir dir("cat\n");
  const Lookup res = run(dir, " ");
  EXPECT_TRUE(res.looked_up);
  EXPECT_FALSE(res.found);
}

TEST_F(Lookups, FoundByRootOrByWholeWord) {
  // "helpfuls" has the root "help"; "boxes" stays whole when only the whole word is listed.
  const DataDir dir("help\nunkind\n");
  EXPECT_TRUE(run(dir, "helpfuls ").found);
  EXPECT_EQ(str(run(dir, "helpfuls ").koren), "help");
  EXPECT_TRUE(run(dir, "unkind ").found);
  EXPECT_FALSE(run(dir, "kind ").found);
}

TEST_F(Lookups, NumbersAreFoundWithoutTheDictionary) {
  const DataDir dir("cat\n");
  const Case cases[] = {
      {"25000 ", true}, {"007 ", true}, {"1 ", true},   {"12345678901234567890123456789 ", true},
      {"1999s ", true},  // the root is a number
      {"13a ", true},   {"x1 ", false}, {"1o ", false}, {"-1 ", false},
      {" ", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(dir, c.word).found, c.found) << c.word;
  }
}

TEST_F(Lookups, DelimiterBecomesAZeroByte) {
  const DataDir dir("cat\n");
  const Lookup res = run(dir, "cats more");
  EXPECT_TRUE(res.found);
  EXPECT_EQ(str(res.koren), "cat");
  EXPECT_EQ(slovo, text("cats\0more"s));
}

TEST_F(Lookups, LineFeedOrZeroBeforeTheDelimiterMeansNoLookUp) {
  const DataDir dir("cat\nca\n");
  for (const std::string& typed : {"ca\nt "s, "ca\0t "s, "\n "s, "\0 "s, "ca\n"s}) {
    const Lookup res = run(dir, typed);
    EXPECT_FALSE(res.looked_up);
    EXPECT_FALSE(res.found);
    EXPECT_EQ(slovo, text(typed));
  }
}

TEST_F(Lookups, NoDelimiterInThirtyBytesMeansNoLookUp) {
  const DataDir dir("cat\n");
  const Lookup res = run(dir, std::string(30, 'b'));
  EXPECT_FALSE(res.looked_up);
  EXPECT_EQ(slovo, text(std::string(30, 'b')));
}

// Each failed rewind is told once in each look-up, on the console's error stream, and the work
// goes on from wherever the stream stands.
TEST(LookupRewind, EachFailureIsToldOnceAndTheWorkGoesOn) {
  struct Step {
    std::string typed;
    bool found;
    std::string koren;
    int reports;  // lines "Fseek failed: ..."
  };
  struct Case {
    const char* name;
    bool dict_pipe;
    bool spec_pipe;
    std::string dict;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      // dog was read by the first scan.
      {"the dictionary a pipe",
       true,
       false,
       "dog cat\n",
       {{"cats ", true, "cat", 1}, {"dog ", false, "dog", 1}}},
      // The first word still gets its root; the next finds the affixes used up.
      {"the affix file a pipe",
       false,
       true,
       "cat\n",
       {{"cats ", true, "cat", 1}, {"cats ", false, "cats", 1}}},
      {"both a pipe", true, true, "cat\n", {{"cats ", true, "cat", 2}}},
      {"both files",
       false,
       false,
       "dog cat\n",
       {{"cats ", true, "cat", 0}, {"dog ", true, "dog", 0}}},
  };
  const std::string line = "Fseek failed: "s + std::strerror(ESPIPE) + "\n";
  for (const Case& c : cases) {
    const TempDir dir;
    const auto file = [&dir](const char* name, std::string_view bytes) {
      dir.write(name, std::string(bytes));
      return *TokenFile::open(dir.file(name).c_str());
    };
    TokenFile fd = c.dict_pipe ? pipe_file(c.dict) : file("dict.dat", c.dict);
    TokenFile fs = c.spec_pipe ? pipe_file(kSampleSpec) : file("spec.dat", kSampleSpec);
    for (const Step& step : c.steps) {
      VirtualConsole con;
      Text slovo = text(step.typed);
      const Lookup res = lookup(slovo, fd, fs, kFullRules, &con);
      std::string told;
      for (int i = 0; i < step.reports; ++i)
        told += line;
      EXPECT_EQ(con.stderr_bytes(), told) << c.name << ": " << step.typed;
      EXPECT_EQ(res.found, step.found) << c.name << ": " << step.typed;
      EXPECT_EQ(str(res.koren), step.koren) << c.name << ": " << step.typed;
    }
  }
}

// A pipe already holding bytes, its write end closed, and a second descriptor of its read end
// that tells how many bytes are still unread.
struct ProbedPipe {
  TokenFile file;
  int probe;
  int unread() const {
    int n = -1;
    ioctl(probe, FIONREAD, &n);
    return n;
  }
};

ProbedPipe probed_pipe(std::string_view bytes) {
  int p[2];
  EXPECT_EQ(pipe(p), 0);
  EXPECT_EQ(write(p[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(p[1]);
  const int probe = dup(p[0]);
  return {TokenFile(p[0]), probe};
}

// A virtual console that also tells each system-error report as it is made.
class ReportProbe final : public VirtualConsole {
 public:
  explicit ReportProbe(std::function<void(int err)> heard) : heard_(std::move(heard)) {}
  void perror(const char* s, int err) override {
    heard_(err);
    VirtualConsole::perror(s, err);
  }

 private:
  std::function<void(int err)> heard_;
};

// Each failed rewind is reported at the rewind: dict.dat's before the affixes are read for the
// root, spec.dat's before its table is loaded, both before the dictionary scan reads a byte.
TEST(LookupRewind, EachFailureIsReportedBeforeTheStreamAfterItIsRead) {
  const std::string dict = "dog cat\n";
  ProbedPipe fd = probed_pipe(dict);
  ProbedPipe fs = probed_pipe(kSampleSpec);
  struct Report {
    int err, dict_unread, spec_unread;
    bool operator==(const Report&) const = default;
  };
  std::vector<Report> reports;
  ReportProbe probe([&](int err) { reports.push_back({err, fd.unread(), fs.unread()}); });
  Text slovo = text("cats ");
  const Lookup res = lookup(slovo, fd.file, fs.file, kFullRules, &probe);
  const int d = static_cast<int>(dict.size());
  const int f = static_cast<int>(kSampleSpec.size());
  EXPECT_EQ(reports, (std::vector<Report>{{ESPIPE, d, f}, {ESPIPE, d, f}}));
  EXPECT_EQ(fd.unread(), 0) << "the scan came after the reports";
  EXPECT_EQ(fs.unread(), 0) << "the table was loaded after its report";
  EXPECT_EQ(str(res.koren), "cat");
  EXPECT_TRUE(res.found);
  close(fd.probe);
  close(fs.probe);
}

TEST(Velmo, ReportsFailedRewindsOnTheErrorStream) {
  VirtualConsole con;
  CheckerState st{.fd = pipe_file("cat\n"), .fs = pipe_file(kSampleSpec)};
  st.slovo = text("cat ");
  st.q = ' ';
  EXPECT_EQ(velmo(st, con, kFullRules), 0);
  const std::string line = "Fseek failed: "s + std::strerror(ESPIPE) + "\n";
  EXPECT_EQ(con.stderr_bytes(), line + line);
  EXPECT_EQ(st.count, -1);

  // Nothing is rewound when nothing is looked up.
  st.slovo = text("ca\nt ");
  EXPECT_EQ(velmo(st, con, kFullRules), 0);
  EXPECT_EQ(con.stderr_bytes(), line + line);
  EXPECT_EQ(st.count, -1);
}

TEST(Velmo, CountWrapsBelowItsRange) {
  const DataDir dir("cat\n");
  VirtualConsole con;
  CheckerState st = dir.open();
  st.count = -32768;
  st.slovo = text("cat ");
  st.q = ' ';
  velmo(st, con, kFullRules);
  EXPECT_EQ(st.count, 32767);
  EXPECT_TRUE(con.delays().empty());
  EXPECT_EQ(con.stdout_bytes(), "");
}

TEST(Velmo, WordNotLookedUpLeavesEverythingAlone) {
  const DataDir dir("cat\n");
  VirtualConsole con;
  CheckerState st = dir.open();
  st.count = 1;
  st.slovo = text("ca\0t "s);
  velmo(st, con, kFullRules);
  EXPECT_EQ(st.count, 1);
  EXPECT_EQ(st.slovo, text("ca\0t "s));
  EXPECT_TRUE(con.delays().empty());
  EXPECT_EQ(con.row(1), "");
}

}  // namespace
}  // namespace sc::test
