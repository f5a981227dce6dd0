// Odd data files under the real programs in a terminal: each starts or refuses as it should,
// never crashes or hangs, and marks exactly the words it should.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "console/cp866.h"
#include "tests/e2e/tmux.h"

namespace sc::e2e {
namespace {

constexpr int kRed = 1;  // SGR 31

namespace fs = std::filesystem;

// Whether word is on the pane with its first letter in red (a word may be shown twice: typed,
// and rewritten in red a row lower after a message).
bool red_on_pane(Tmux& t, std::u32string_view word) {
  for (const auto& row : t.cells()) {
    std::u32string text;
    for (const PaneCell& c : row)
      text += c.ch;
    for (std::size_t at = text.find(word); at != std::u32string::npos;
         at = text.find(word, at + 1)) {
      if (row[at].fg == kRed) return true;
    }
  }
  return false;
}

void replace_with(const fs::path& path, const std::function<void(const fs::path&)>& make) {
  fs::remove(path);
  make(path);
}

// The bytes of path with every byte from replaced by to.
std::string rewrite(const fs::path& path, char from, std::string_view to) {
  std::string out;
  for (const char c : read_file(path)) {
    if (c == from) {
      out += to;
    } else {
      out += c;
    }
  }
  return out;
}

struct OddFile {
  const char* name;
  const char* file;  // dict.dat or spec.dat
  std::function<void(const fs::path&)> make;
  int status;                                          // 3 after Ctrl-C, or the start-up failure's
  const char* shown;                                   // text the pane must show (UTF-8), or ""
  std::vector<std::pair<std::u32string, bool>> words;  // typed in this order; red or not
};

void PrintTo(const OddFile& f, std::ostream* out) {
  *out << f.name;
}

std::vector<OddFile> odd_files() {
  const auto dict = [] { return read_file(sample_dir() / "dict.dat"); };
  const auto words_found = std::vector<std::pair<std::u32string, bool>>{
      {U"кот", false}, {U"кошками", false}, {U"собакку", true}};
  const auto nothing_found = std::vector<std::pair<std::u32string, bool>>{
      {U"кот", true}, {U"кошками", true}, {U"собакку", true}};
  const auto no_affixes = std::vector<std::pair<std::u32string, bool>>{
      {U"кот", false}, {U"кошками", true}, {U"собакку", true}};
  return {
      {"AsShipped", "dict.dat", nullptr, 3, "", words_found},
      {"DictionaryIsADirectory",
       "dict.dat",
       [](const fs::path& p) { fs::create_directory(p); },
       1,
       "cannot open dict.dat: Is a directory",
       {}},
      {"AffixFileIsADirectory",
       "spec.dat",
       [](const fs::path& p) { fs::create_directory(p); },
       1,
       "cannot open spec.dat: Is a directory",
       {}},
      {"DictionaryIsAFifo", "dict.dat", [](const fs::path& p) { mkfifo(p.c_str(), 0600); }, 3,
       "Fseek failed: Illegal seek", nothing_found},
      {"AffixFileIsAFifo", "spec.dat", [](const fs::path& p) { mkfifo(p.c_str(), 0600); }, 3,
       "Fseek failed: Illegal seek", no_affixes},
      {"DictionaryIsEmpty", "dict.dat", [](const fs::path& p) { write_file(p, ""); }, 3, "",
       nothing_found},
      {"AffixFileIsEmpty", "spec.dat", [](const fs::path& p) { write_file(p, ""); }, 3, "",
       no_affixes},
      {"DictionaryWithoutWhiteSpace", "dict.dat",
       [](const fs::path& p) { write_file(p, rewrite(sample_dir() / "dict.dat", '\n', "")); }, 3,
       "", nothing_found},
      {"DictionaryOfOne10MbToken", "dict.dat",
       [](const fs::path& p) { write_file(p, std::string(10 << 20, '\xAA')); }, 3, "",
       nothing_found},
      {"AffixFileOfOne10MbToken", "spec.dat",
       [](const fs::path& p) { write_file(p, std::string(10 << 20, '\xAA')); }, 3, "", no_affixes},
      // A NUL after the first line: the scan stops there, and кот comes later in the file.
      {"DictionaryWithANul", "dict.dat",
       [dict](const fs::path& p) {
         std::string d = dict();
         d.insert(d.find('\n') + 1, std::string(1, '\0') + "\n");
         write_file(p, d);
       },
       3, "", nothing_found},
      {"DictionaryWithCtrlZ", "dict.dat",
       [dict](const fs::path& p) {
         std::string d = dict();
         d.insert(d.find('\n') + 1, "\x1A\n");
         write_file(p, d);
       },
       3, "", nothing_found},
      {"DictionaryWithCrOnlyLineEnds", "dict.dat",
       [](const fs::path& p) { write_file(p, rewrite(sample_dir() / "dict.dat", '\n', "\r")); }, 3,
       "", nothing_found},
      {"DictionaryWithCrLfLineEnds", "dict.dat",
       [](const fs::path& p) { write_file(p, rewrite(sample_dir() / "dict.dat", '\n', "\r\n")); },
       3, "", words_found},
      {"AffixFileWithCrOnlyLineEnds", "spec.dat",
       [](const fs::path& p) { write_file(p, rewrite(sample_dir() / "spec.dat", '\n', "\r")); }, 3,
       "", no_affixes},
  };
}

class OddFilesInATerminal : public testing::TestWithParam<OddFile> {
 protected:
  Tmux tmux;
};

TEST_P(OddFilesInATerminal, StartsOrRefusesAndMarksTheRightWords) {
  const OddFile& f = GetParam();
  for (const char* name : {"dict.dat", "spec.dat"})
    fs::copy_file(sample_dir() / name, tmux.dir() / name);
  if (f.make) replace_with(tmux.dir() / f.file, f.make);
  // The shell stays until a line is typed, so that tmux shows everything the program wrote.
  tmux.start(80, 25,
             shell_quote(program("spellcheck").string()) +
                 "; s=$?; echo \"status $s\"; read line; exit $s");
  if (f.status != 3) {
    EXPECT_TRUE(tmux.wait_for_text("status " + std::to_string(f.status))) << tmux.screen_dump();
    EXPECT_TRUE(tmux.wait_for_text(std::string("spellcheck: ") + f.shown)) << tmux.screen_dump();
    tmux.send_keys({"Enter"});
    EXPECT_EQ(tmux.wait_exit(), f.status);
    return;
  }
  ASSERT_TRUE(tmux.wait_for_cursor(1, 3)) << tmux.screen_dump();
  std::string typed;
  for (const auto& [word, red] : f.words) {
    for (const char32_t c : word)
      append_utf8(typed, c);
    typed += ' ';
  }
  tmux.send_text(typed);
  // The last word, not found in every case, turns red once all are checked.
  ASSERT_TRUE(Tmux::wait_for([&] { return red_on_pane(tmux, f.words.back().first); }, 60s))
      << tmux.screen_dump();
  for (const auto& [word, red] : f.words) {
    std::string utf8;
    for (const char32_t c : word)
      append_utf8(utf8, c);
    EXPECT_TRUE(tmux.wait_for_text(utf8, 0s)) << utf8 << "\n" << tmux.screen_dump();
    EXPECT_EQ(red_on_pane(tmux, word), red) << utf8 << "\n" << tmux.screen_dump();
  }
  if (*f.shown != 0) {
    EXPECT_TRUE(tmux.wait_for_text(f.shown)) << tmux.screen_dump();
  }
  tmux.send_keys({"C-c"});
  EXPECT_TRUE(tmux.wait_for_text("status 3")) << tmux.screen_dump();
  tmux.send_keys({"Enter"});
  EXPECT_EQ(tmux.wait_exit(), 3) << tmux.screen_dump();
}

INSTANTIATE_TEST_SUITE_P(Files, OddFilesInATerminal, testing::ValuesIn(odd_files()),
                         [](const testing::TestParamInfo<OddFile>& info) {
                           return std::string(info.param.name);
                         });

// The files are rewound for every word, never reopened. A key is echoed only once the word
// before it has been checked, so each change below is made between two look-ups.
TEST(DataFilesWhileRunning, ChangedInPlaceIsSeenAndReplacedByRenameIsNot) {
  Tmux tmux;
  for (const char* name : {"dict.dat", "spec.dat"})
    fs::copy_file(sample_dir() / name, tmux.dir() / name);
  tmux.start(80, 25, shell_quote(program("spellcheck-basic").string()));
  ASSERT_TRUE(tmux.wait_for_cursor(1, 3)) << tmux.screen_dump();
  const auto type = [&](std::string_view keys, int column) {
    tmux.send_text(keys);
    return tmux.wait_for_cursor(column, 3);
  };
  ASSERT_TRUE(type("кот д", 6)) << tmux.screen_dump();
  // Truncated in place: nothing is found any more.
  ASSERT_EQ(truncate((tmux.dir() / "dict.dat").c_str(), 0), 0);
  ASSERT_TRUE(type("ом д", 10)) << tmux.screen_dump();
  // Written again in place, with one word.
  {
    std::fstream out(tmux.dir() / "dict.dat", std::ios::in | std::ios::out | std::ios::binary);
    out << "\xA4\xAE\xAC\n";  // дом
  }
  ASSERT_TRUE(type("ом к", 14)) << tmux.screen_dump();
  // Replaced by rename with the whole sample: not seen, so кот is still not found.
  fs::copy_file(sample_dir() / "dict.dat", tmux.dir() / "dict.new");
  fs::rename(tmux.dir() / "dict.new", tmux.dir() / "dict.dat");
  ASSERT_TRUE(type("от ", 17)) << tmux.screen_dump();
  ASSERT_TRUE(Tmux::wait_for([&] { return tmux.cells()[2][12].fg == kRed; })) << tmux.screen_dump();

  const auto row = tmux.cells()[2];
  EXPECT_NE(row[0].fg, kRed) << "кот, found";
  EXPECT_EQ(row[4].fg, kRed) << "дом, after the truncation";
  EXPECT_NE(row[8].fg, kRed) << "дом, written again in place";
  EXPECT_EQ(row[12].fg, kRed) << "кот, after the rename";
  tmux.send_keys({"C-c"});
  EXPECT_EQ(tmux.wait_exit(), 3);
}

struct WaitingFifo {
  const char* name;
  const char* file;  // the FIFO: dict.dat or spec.dat
  const char* program;
};

void PrintTo(const WaitingFifo& f, std::ostream* out) {
  *out << f.name;
}

// The sample data in dir with file (dict.dat or spec.dat) a FIFO, held open for writing so that
// the program's reads of it wait for bytes instead of ending.
class HeldFifo {
 public:
  HeldFifo(const fs::path& dir, const char* file) {
    for (const char* name : {"dict.dat", "spec.dat"})
      fs::copy_file(sample_dir() / name, dir / name);
    const fs::path fifo = dir / file;
    bytes_ = read_file(fifo);
    EXPECT_LT(bytes_.size(), 16384u) << "must fit in the FIFO's buffer";
    fs::remove(fifo);
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    writer_ = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  }
  ~HeldFifo() {
    if (writer_ >= 0) close(writer_);
  }
  HeldFifo(const HeldFifo&) = delete;
  HeldFifo& operator=(const HeldFifo&) = delete;
  int writer() const { return writer_; }
  // Writes the file's bytes and lets go: the reads after them end.
  void let_in() {
    EXPECT_EQ(write(writer_, bytes_.data(), bytes_.size()), static_cast<ssize_t>(bytes_.size()));
    close(writer_);
    writer_ = -1;
  }

 private:
  std::string bytes_;
  int writer_ = -1;
};

const WaitingFifo kWaitingFifos[] = {
    {"DictionaryFull", "dict.dat", "spellcheck"},
    {"AffixFileFull", "spec.dat", "spellcheck"},
    {"DictionaryBasic", "dict.dat", "spellcheck-basic"},
    {"AffixFileBasic", "spec.dat", "spellcheck-basic"},
};

std::string fifo_name(const testing::TestParamInfo<WaitingFifo>& info) {
  return info.param.name;
}

// A failed rewind is reported at the rewind, before the stream after it is read: with the data
// file a FIFO that holds nothing yet, the report is on the screen while that reading waits, and
// the word is checked once the file's bytes come.
class FailedRewind : public testing::TestWithParam<WaitingFifo> {};

TEST_P(FailedRewind, IsShownWhileTheReadingAfterItWaits) {
  const WaitingFifo& f = GetParam();
  Tmux tmux;
  HeldFifo fifo(tmux.dir(), f.file);
  ASSERT_GE(fifo.writer(), 0);
  tmux.start(80, 25, shell_quote(program(f.program).string()));
  ASSERT_TRUE(tmux.wait_for_cursor(1, 3)) << tmux.screen_dump();
  tmux.send_text("кот ");
  const bool shown = tmux.wait_for_text("Fseek failed: Illegal seek");
  const bool undecided = !red_on_pane(tmux, U"кот");
  fifo.let_in();
  EXPECT_TRUE(shown) << "no report while the reading waits\n" << tmux.screen_dump();
  EXPECT_TRUE(undecided) << tmux.screen_dump();
  // The next word finds the FIFO drained or empty: not found.
  tmux.send_text("собакку ");
  ASSERT_TRUE(Tmux::wait_for([&] { return red_on_pane(tmux, U"собакку"); }, 60s))
      << tmux.screen_dump();
  EXPECT_FALSE(red_on_pane(tmux, U"кот")) << "found once the bytes came\n" << tmux.screen_dump();
  tmux.send_keys({"C-c"});
  EXPECT_EQ(tmux.wait_exit(), 3) << tmux.screen_dump();
}

INSTANTIATE_TEST_SUITE_P(Files, FailedRewind, testing::ValuesIn(kWaitingFifos), fifo_name);

// Runs program in t's directory through a shell that records the terminal's modes before and
// after it (files "before" and "after") and then its status, and types a word whose look-up
// waits in a read after a failed rewind.
void start_looking_up(Tmux& t, const char* name) {
  write_file(t.dir() / "run.sh", "stty -g > before\n" + shell_quote(program(name).string()) +
                                     "\n"
                                     "status=$?\n"
                                     "stty -g > after\n"
                                     "echo \"status $status\"\n"
                                     "read line\n"
                                     "exit $status\n");
  t.start(80, 25, "sh run.sh");
  ASSERT_TRUE(t.wait_for_cursor(1, 3)) << t.screen_dump();
  t.send_text("кот ");
  // The report comes at the rewind, just before the read that waits.
  ASSERT_TRUE(t.wait_for_text("Fseek failed: Illegal seek")) << t.screen_dump();
}

// Ctrl-C has ended the program started by start_looking_up: status 3, the modes as before.
void expect_ended_by_ctrl_c(Tmux& t) {
  ASSERT_TRUE(t.wait_for_text("status 3")) << t.screen_dump();
  const std::string before = read_file(t.dir() / "before");
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(read_file(t.dir() / "after"), before);
  t.send_keys({"Enter"});
  EXPECT_EQ(t.wait_exit(), 3) << t.screen_dump();
}

// A data file that is a FIFO whose writer never writes: the read after the failed rewind waits
// for good. The terminal is watched meanwhile: a Ctrl-C typed then ends the program with status
// 3 and the terminal's modes back, and other keys typed then are kept in order for after the
// read.
class BlockedRead : public testing::TestWithParam<WaitingFifo> {
 protected:
  // Starts the program with a held FIFO and types a word whose look-up waits in its read. The
  // shell records the modes before and after the program, and its status.
  void start_waiting() {
    ASSERT_GE(fifo.writer(), 0);
    ASSERT_NO_FATAL_FAILURE(start_looking_up(tmux, GetParam().program));
  }

  Tmux tmux;
  HeldFifo fifo{tmux.dir(), GetParam().file};
};

TEST_P(BlockedRead, GivesWayToCtrlC) {
  ASSERT_NO_FATAL_FAILURE(start_waiting());
  tmux.send_text("до");
  tmux.send_keys({"C-c"});
  ASSERT_NO_FATAL_FAILURE(expect_ended_by_ctrl_c(tmux));
  EXPECT_FALSE(tmux.wait_for_text("до", 0s)) << "keys typed during the read are not echoed\n"
                                             << tmux.screen_dump();
}

TEST_P(BlockedRead, KeepsTheKeysTypedMeanwhileInOrder) {
  ASSERT_NO_FATAL_FAILURE(start_waiting());
  // Typed in pieces while the read waits, a correction among them.
  tmux.send_text("со");
  tmux.send_text("бб");
  tmux.send_keys({"BSpace"});
  tmux.send_text("акку ");
  fifo.let_in();
  // The FIFO drained and without a writer, the next word finds nothing.
  ASSERT_TRUE(Tmux::wait_for([&] { return red_on_pane(tmux, U"собакку"); }, 60s))
      << tmux.screen_dump();
  EXPECT_FALSE(red_on_pane(tmux, U"кот")) << "found once the bytes came\n" << tmux.screen_dump();
  tmux.send_keys({"C-c"});
  expect_ended_by_ctrl_c(tmux);
}

INSTANTIATE_TEST_SUITE_P(Files, BlockedRead, testing::ValuesIn(kWaitingFifos), fifo_name);

// dict.dat a link to the terminal itself: its reads wait for keys the program reads first, as
// keys; a Ctrl-C among them ends the program.
class DictionaryOnTheTerminal : public testing::TestWithParam<const char*> {};

TEST_P(DictionaryOnTheTerminal, GivesWayToCtrlC) {
  Tmux tmux;
  fs::copy_file(sample_dir() / "spec.dat", tmux.dir() / "spec.dat");
  fs::create_symlink("/dev/tty", tmux.dir() / "dict.dat");
  ASSERT_NO_FATAL_FAILURE(start_looking_up(tmux, GetParam()));
  tmux.send_text("до");
  tmux.send_keys({"C-c"});
  expect_ended_by_ctrl_c(tmux);
}

INSTANTIATE_TEST_SUITE_P(Programs, DictionaryOnTheTerminal,
                         testing::Values("spellcheck", "spellcheck-basic"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) == "spellcheck" ? "Full" : "Basic";
                         });

}  // namespace
}  // namespace sc::e2e
