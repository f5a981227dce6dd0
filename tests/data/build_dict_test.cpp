// tools/build-dict on small hunspell pairs: what it keeps, drops, adds and merges, what it says,
// and that it never leaves a half-written dict.dat, whatever its input or however it ends; and
// tools/build-counts on small texts, with the word counts the build made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "analysis/rasbor.h"
#include "analysis/suggest.h"
#include "checker/rules.h"
#include "console/cp866.h"
#include "tests/support.h"

namespace sc {
namespace {

namespace fs = std::filesystem;

// What every build test leaves out unless it is about it, so that the output is the pair's alone.
constexpr const char* kPairOnly = "--no-numbers --no-letters --no-quotes --no-english ";

class BuildDict : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::run_shell("command -v unmunch").status != 0)
      GTEST_SKIP() << "unmunch (hunspell-tools) is not installed";
    ASSERT_FALSE(dir_.empty());
  }
  // Before the folder goes.
  void TearDown() override {
    for (const fs::path& m : mounts_)
      umount2(m.c_str(), MNT_DETACH);
  }

  // Mounts a tmpfs of size bytes at dir_/name; returns why it could not (only root can).
  std::string mount_tmpfs(const std::string& name, std::size_t size) {
    if (geteuid() != 0) return "not run as root";
    fs::create_directories(dir_ / name);
    const std::string options = "size=" + std::to_string(size) + ",mode=0755";
    if (mount("tmpfs", (dir_ / name).c_str(), "tmpfs", 0, options.c_str()) != 0)
      return std::string("mount: ") + std::strerror(errno);
    mounts_.push_back(dir_ / name);
    return "";
  }

  void write(const std::string& name, const std::string& text) const {
    fs::create_directories((dir_ / name).parent_path());
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Runs the builder with args (after the environment settings in env) under the C locale
  // unless env says otherwise; returns its exit status, stdout kept in "stdout" and stderr in
  // "err".
  int run(const std::string& args, const std::string& env = "",
          const std::string& builder = SC_BUILD_DICT) const {
    return sh("export LC_ALL=C && " + env + " " + test::shell_quote(builder) + " " + args +
              " >stdout 2>err");
  }
  // A shell command run in dir_; its exit status.
  int sh(const std::string& command) const {
    return test::run_shell(command, {.dir = dir_}).status;
  }
  // The tokens of a CP866 dictionary file in dir_, in UTF-8, one a line as written.
  std::vector<std::string> tokens(const std::string& name) const {
    std::istringstream in(utf8_from_cp866(read(name)));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
      out.push_back(line);
    return out;
  }
  // The first number after what in stderr.
  std::string figure(const std::string& what) const {
    const std::string err = read("err");
    const auto at = err.find(what);
    if (at == std::string::npos) return "missing";
    std::istringstream rest(err.substr(at + what.size()));
    std::string got;
    rest >> got;
    return got;
  }
  // Files in dir_/sub whose names begin with a dot: the builder's temporary files.
  std::vector<std::string> hidden(const std::string& sub) const {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir_ / sub))
      if (e.path().filename().string().starts_with(".")) found.push_back(e.path().string());
    return found;
  }

  // Starts the builder with args in dir_, a script in dir_/fake standing in for tool (after doing
  // first), and waits until that script has started; it then waits to be killed. Returns the
  // builder's process id, which leads its own process group, or -1.
  pid_t start_stuck_in(const std::string& tool, const std::string& first,
                       const std::vector<std::string>& args) const {
    write("fake/" + tool, "#!/bin/sh\n" + first + ": > \"$STARTED\"\nexec sleep 60\n");
    fs::permissions(dir_ / "fake" / tool, fs::perms::owner_all);
    const fs::path started = dir_ / "started";
    fs::remove(started);
    std::vector<char*> argv{const_cast<char*>(SC_BUILD_DICT)};
    for (const std::string& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      setenv("STARTED", started.c_str(), 1);
      setenv("PATH", ((dir_ / "fake").string() + ":" + getenv("PATH")).c_str(), 1);
      if (chdir(dir_.c_str()) != 0) _exit(127);
      execv(SC_BUILD_DICT, argv.data());
      _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (pid > 0 && !fs::exists(started) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(started)) << tool << " never started";
    return pid;
  }

  const test::TempDir tmp_;
  const fs::path dir_ = tmp_.path();
  std::vector<fs::path> mounts_;
};

// Fills the file system that holds file to its last page, so that no file there can grow into a
// new page.
void fill(const fs::path& file) {
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << file;
  const std::array<char, 4096> zeros{};
  while (write(fd, zeros.data(), zeros.size()) > 0) {
  }
  close(fd);
}

// Whether a file of several pages holds what it held before; if not, its size and its end.
::testing::AssertionResult unchanged(const std::string& now, const std::string& before) {
  if (now == before) return ::testing::AssertionSuccess();
  const auto end = [](const std::string& s) {
    return s.substr(s.size() - std::min<std::size_t>(s.size(), 12));
  };
  return ::testing::AssertionFailure()
         << now.size() << " bytes ending \"" << end(now) << "\", before " << before.size()
         << " ending \"" << end(before) << "\"";
}

// n bytes (at least 2) of one-letter lines, each ended by a line feed.
std::string lines_of(std::size_t n) {
  std::string text = n % 2 ? "xx\n" : "";
  while (text.size() < n)
    text += "x\n";
  return text;
}

constexpr const char* kAff =
    "SET UTF-8\n"
    "TRY котаи\n"
    "\n"
    "SFX A Y 2\n"
    "SFX A 0 а .\n"
    "SFX A 0 ами .\n";

// A stem with a letter KOI8-R lacks, a capital duplicate, forms over 29 bytes and one of exactly
// 29, all in UTF-8 as hunspell-ru ships them.
constexpr const char* kDic =
    "7\n"
    "кот/A\n"
    "Кот\n"
    "Москва\n"
    "naïve\n"
    "ёж\n"
    "оченьдлинноесловоизтридцатибукв/A\n"
    "абвгдеёжзийклмнопрстуфхцчшщъы\n";

constexpr const char* kExpected = "ёж\nкот\nкота\nкотами\nмосква\nабвгдеёжзийклмнопрстуфхцчшщъы\n";

TEST_F(BuildDict, WritesSmallLetterFormsInCp866ShortestFirst) {
  write("t.dic", kDic);
  write("t.aff", kAff);
  ASSERT_EQ(run(std::string(kPairOnly) + "-o out/dict.dat t.dic t.aff"), 0) << read("err");
  EXPECT_EQ(utf8_from_cp866(read("out/dict.dat")), kExpected);
  const std::pair<const char*, const char*> lines[] = {
      {"stems read", "7"},    {"stems not in KOI8-R", "1"}, {"forms read", "10"},
      {"over 29 bytes", "3"}, {"duplicates merged", "1"},   {"tokens written", "6"},
  };
  for (const auto& [what, n] : lines)
    EXPECT_EQ(figure(what), n) << what << " in:\n" << read("err");
}

TEST_F(BuildDict, BaseNameAndQuiet) {
  write("t.dic", kDic);
  write("t.aff", kAff);
  ASSERT_EQ(run(std::string(kPairOnly) + "-q -o d.dat t"), 0);
  EXPECT_EQ(read("err"), "");
  EXPECT_EQ(utf8_from_cp866(read("d.dat")), kExpected);
}

TEST_F(BuildDict, MissingFilesFail) {
  EXPECT_EQ(run("-o d.dat nothing.dic nothing.aff"), 1);
  EXPECT_NE(read("err").find("cannot read nothing.dic"), std::string::npos) << read("err");
  EXPECT_FALSE(fs::exists(dir_ / "d.dat"));
  write("t.dic", kDic);
  write("t.aff", kAff);
  EXPECT_EQ(run("--english nowhere.txt -o d.dat t"), 1);
  EXPECT_NE(read("err").find("cannot read nowhere.txt"), std::string::npos) << read("err");
  EXPECT_FALSE(fs::exists(dir_ / "d.dat"));
}

// The English list holds plain words, names, possessives, a word CP866 cannot hold and one over
// 29 bytes. A small-letter word is also added Capitalised and in CAPITALS, any other in CAPITALS.
constexpr const char* kEnglish =
    "Google\nemail\ncan't\nI\nnaïve\nAsunción\n"
    "antidisestablishmentarianistic\nInternet\n";

// Every source the builder adds, and the option that leaves it out.
struct Source {
  const char* option;
  std::vector<std::string> tokens;  // some of what it adds, in UTF-8
  std::size_t count;                // how many tokens it adds
};

const std::vector<Source>& sources() {
  static const std::vector<Source> table = {
      {"--no-letters",
       {"а", "ё", "й", "л", "н", "т", "е", "г", "я", "№"},
       34},  // 33 small letters and the sign
      {"--no-quotes", {"\"", "'", "[", "]", "{", "}", "<", ">", "%", "+", "=", "&", "/", "#"}, 14},
      {"--no-english",
       {"Google", "GOOGLE", "email", "Email", "EMAIL", "can't", "Can't", "CAN'T", "I", "Internet",
        "INTERNET"},
       11},
  };
  return table;
}

TEST_F(BuildDict, AddsLettersQuotesAndEnglishWordsEachUnlessLeftOutButNoNumbers) {
  write("t.dic", kDic);
  write("t.aff", kAff);
  write("en.txt", kEnglish);
  ASSERT_EQ(run("--english en.txt -o all/dict.dat t"), 0) << read("err");
  const std::vector<std::string> all = tokens("all/dict.dat");
  const std::set<std::string> have(all.begin(), all.end());
  EXPECT_EQ(have.size(), all.size()) << "a token written twice";
  std::size_t extra = 0;
  for (const Source& s : sources()) {
    extra += s.count;
    for (const std::string& t : s.tokens)
      EXPECT_TRUE(have.count(t)) << t;
  }
  // Capitals of the hunspell forms are folded; Latin words stay as written, and a name or an
  // acronym is never written in small letters or Capitalised.
  for (const char* absent :
       {"0", "2024", "9999", "10000", "-1", "Кот", "google", "naïve", "Naïve", "Asunción",
        "ASUNCIóN", "ANTIDISESTABLISHMENTARIANISTIC", "internet", "i", "Ё", "А"})
    EXPECT_FALSE(have.count(absent)) << absent;
  EXPECT_EQ(all.size(), 6 + extra);
  for (std::size_t i = 1; i < all.size(); ++i)
    EXPECT_LE(cp866_from_utf8(all[i - 1]).size(), cp866_from_utf8(all[i]).size())
        << all[i - 1] << " before " << all[i];
  EXPECT_EQ(figure("English words"), "11") << read("err");
  EXPECT_NE(read("err").find("11 forms of 8 words"), std::string::npos) << read("err");
  EXPECT_EQ(read("err").find("numbers"), std::string::npos) << read("err");
  EXPECT_EQ(figure("lone quotes and marks"), "14") << read("err");

  // Each option leaves out exactly its source.
  for (const Source& s : sources()) {
    SCOPED_TRACE(s.option);
    ASSERT_EQ(run(std::string(s.option) + " --english en.txt -q -o less/dict.dat t"), 0)
        << read("err");
    const std::vector<std::string> less = tokens("less/dict.dat");
    EXPECT_EQ(less.size(), all.size() - s.count);
    const std::set<std::string> left(less.begin(), less.end());
    for (const std::string& t : s.tokens)
      EXPECT_FALSE(left.count(t)) << t;
  }
  // The checker finds numbers by itself: the old option is still taken and changes nothing.
  ASSERT_EQ(run("--no-numbers --english en.txt -q -o same/dict.dat t"), 0) << read("err");
  EXPECT_EQ(tokens("same/dict.dat"), all);
}

// An English hunspell pair is expanded as the Russian one is, its forms written as an English
// word list's are; a pair and a list together give each word once. The pair's .aff holds the
// typographic apostrophe, which the pair keeps (no line of it is dropped).
TEST_F(BuildDict, TakesEnglishWordsFromAHunspellPairAndFromAWordList) {
  write("t.dic", kDic);
  write("t.aff", kAff);
  write("en/en_US.dic", "4\norg/S\ninit\nkeyring/S\nBIOS\n");
  write("en/en_US.aff", "SET UTF-8\nICONV 1\nICONV \u2019 '\nSFX S Y 1\nSFX S 0 s .\n");
  write("words.txt", "init\nGoogle\n");
  struct Case {
    const char* english;
    std::vector<std::string> found;
    std::size_t count;  // tokens beside the pair's 6
    const char* summary;
  };
  const std::vector<std::string> pair = {
      "org",  "orgs", "Org",     "Orgs",     "ORG",     "ORGS",     "init",    "Init",
      "INIT", "BIOS", "keyring", "keyrings", "Keyring", "Keyrings", "KEYRING", "KEYRINGS"};
  const Case table[] = {
      {"--english en/en_US.dic", pair, 16, "16 forms of 4 stems of en_US.dic"},
      {"--english en/en_US.dic --english words.txt", pair, 18, "5 forms of 2 words of words.txt"},
      {"--english=words.txt",
       {"init", "Init", "INIT", "Google", "GOOGLE"},
       5,
       "5 forms of 2 words of words.txt"},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.english);
    ASSERT_EQ(
        run(std::string(c.english) + " --no-numbers --no-letters --no-quotes -o d/dict.dat t"), 0)
        << read("err");
    const std::vector<std::string> got = tokens("d/dict.dat");
    const std::set<std::string> have(got.begin(), got.end());
    EXPECT_EQ(have.size(), got.size()) << "a token written twice";
    for (const std::string& w : c.found)
      EXPECT_TRUE(have.count(w)) << w;
    for (const char* w : {"bios", "Bios", "org/S", "S"})
      EXPECT_FALSE(have.count(w)) << w;
    EXPECT_EQ(got.size(), 6 + c.count);
    EXPECT_NE(read("err").find(c.summary), std::string::npos) << read("err");
    EXPECT_EQ(read("err").find("warning"), std::string::npos) << read("err");
  }
  // A damaged English pair fails as a Russian one does, naming its file.
  write("en/en_US.dic", "9\norg/S\n");
  EXPECT_EQ(run("--english en/en_US.dic -o d/dict.dat t"), 1);
  EXPECT_NE(read("err").find("en/en_US.dic is truncated"), std::string::npos) << read("err");
  fs::remove(dir_ / "en/en_US.aff");
  EXPECT_EQ(run("--english en/en_US.dic -o d/dict.dat t"), 1);
  EXPECT_NE(read("err").find("cannot read en/en_US.aff"), std::string::npos) << read("err");
}

TEST_F(BuildDict, MergesWordListsFoldingCyrillicCapitals) {
  write("t.dic", kDic);
  write("t.aff", kAff);
  write("mine.txt", "Пушкин\nGitHub\r\nкот\n\nдва слова\nnaïve\n");
  write("more.txt", "ЁЛКА");
  ASSERT_EQ(run(std::string(kPairOnly) + "-w mine.txt --words more.txt -o d/dict.dat t"), 0)
      << read("err");
  const std::vector<std::string> got = tokens("d/dict.dat");
  const std::set<std::string> have(got.begin(), got.end());
  for (const char* w : {"пушкин", "GitHub", "ёлка", "кот"})
    EXPECT_TRUE(have.count(w)) << w;
  for (const char* w : {"Пушкин", "два слова", "два", "naïve", ""})
    EXPECT_FALSE(have.count(w)) << w;
  EXPECT_EQ(got.size(), 6u + 3u);
}

TEST_F(BuildDict, HelpAndWrongCommandLines) {
  ASSERT_EQ(run("--help"), 0);
  const std::string help = read("stdout");
  for (const char* what : {"usage:", "--add", "--output", "--words", "--no-numbers", "--no-letters",
                           "--no-quotes", "--no-english", "--force", "added-words.txt"})
    EXPECT_NE(help.find(what), std::string::npos) << what << " in:\n" << help;
  EXPECT_EQ(read("err"), "");
  ASSERT_EQ(run("-h"), 0);
  EXPECT_EQ(read("stdout"), help);
  for (const char* wrong : {"--frobnicate", "-o", "a b c", "--add"}) {
    EXPECT_EQ(run(wrong), 2) << wrong;
    EXPECT_NE(read("err").find("--help"), std::string::npos) << wrong << ": " << read("err");
  }
}

// spec.dat beside dict.dat: written when there is none, kept when there is one, unless forced.
TEST_F(BuildDict, WritesSpecDatOnlyWhenThereIsNoneOrForced) {
  write("t.dic", kDic);
  write("t.aff", kAff);
  const std::string full = cp866_from_utf8("\" ' [ { < 1 \" ' ] } > 2 *");
  ASSERT_EQ(run(std::string(kPairOnly) + "-o d/dict.dat t"), 0) << read("err");
  std::string affixes = read("d/spec.dat");
  for (char& c : affixes)
    if (c == '\n') c = ' ';
  EXPECT_EQ(affixes, full + " ");
  write("d/spec.dat", "mine\n");
  ASSERT_EQ(run(std::string(kPairOnly) + "-o d/dict.dat t"), 0) << read("err");
  EXPECT_EQ(read("d/spec.dat"), "mine\n");
  ASSERT_EQ(run(std::string(kPairOnly) + "--force -o d/dict.dat t"), 0) << read("err");
  EXPECT_NE(read("d/spec.dat"), "mine\n");
}

// The output is made by rename from a file in its own directory: a new inode, no file left
// behind, the old file's mode kept, else 0644 less the umask.
TEST_F(BuildDict, ReplacesByRenameKeepingTheMode) {
  write("t.dic", kDic);
  write("t.aff", kAff);
  ASSERT_EQ(run(std::string(kPairOnly) + "-o d/dict.dat t", "umask 027 &&"), 0) << read("err");
  struct stat st {};
  ASSERT_EQ(stat((dir_ / "d/dict.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ASSERT_EQ(stat((dir_ / "d/spec.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ASSERT_EQ(chmod((dir_ / "d/dict.dat").c_str(), 0604), 0);
  ASSERT_EQ(stat((dir_ / "d/dict.dat").c_str(), &st), 0);
  const ino_t before = st.st_ino;
  ASSERT_EQ(run(std::string(kPairOnly) + "-o d/dict.dat t"), 0) << read("err");
  ASSERT_EQ(stat((dir_ / "d/dict.dat").c_str(), &st), 0);
  EXPECT_NE(st.st_ino, before);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
  EXPECT_EQ(hidden("d"), std::vector<std::string>{});
}

// A directory where no file can be made fails before any work, with the reason.
TEST_F(BuildDict, UnwritableOutputFailsBeforeTheWork) {
  write("t.dic", kDic);
  write("t.aff", kAff);
  EXPECT_EQ(run(std::string(kPairOnly) + "-o /proc/dict.dat t"), 1);
  EXPECT_NE(read("err").find("cannot write in /proc"), std::string::npos) << read("err");
  EXPECT_EQ(read("err").find("expanding"), std::string::npos) << read("err");
  write("file", "");
  EXPECT_EQ(run(std::string(kPairOnly) + "-o file/dict.dat t"), 1);
  EXPECT_NE(read("err").find("cannot make the directory file"), std::string::npos) << read("err");
}

// A directory holding every tool the builder uses but one: the message names its package.
TEST_F(BuildDict, NamesThePackageOfAMissingTool) {
  const char* tools[] = {"bash",    "env",      "awk",      "cat",        "chmod",  "cut",
                         "date",    "dirname",  "grep",     "head",       "iconv",  "mkdir",
                         "mktemp",  "mv",       "readlink", "rm",         "sed",    "seq",
                         "sort",    "stat",     "sync",     "tail",       "tr",     "wc",
                         "gettext", "ngettext", "envsubst", "gettext.sh", "unmunch"};
  const std::pair<const char*, const char*> missing[] = {
      {"unmunch", "hunspell-tools"},
      {"gettext.sh", "gettext-base"},
  };
  write("t.dic", kDic);
  write("t.aff", kAff);
  for (const auto& [left_out, package] : missing) {
    SCOPED_TRACE(left_out);
    fs::remove_all(dir_ / "bin");
    fs::create_directories(dir_ / "bin");
    for (const char* tool : tools) {
      if (std::string(tool) == left_out) continue;
      ASSERT_EQ(sh("ln -s \"$(command -v " + std::string(tool) + ")\" bin/" + tool), 0) << tool;
    }
    EXPECT_EQ(run(std::string(kPairOnly) + "-o d.dat t", "PATH='" + (dir_ / "bin").string() + "'"),
              1);
    EXPECT_NE(read("err").find(std::string("install the Debian package ") + package),
              std::string::npos)
        << read("err");
  }
}

// The builder speaks the caller's language, in the caller's character set (UTF-8 for C), though
// it works under the C locale: Russian when the locale of messages (LC_ALL, else LC_MESSAGES, else
// LANG) is Russian, English otherwise. Installed, it finds its catalogue in ../share/locale.
TEST_F(BuildDict, SpeaksTheCallersLanguage) {
  const std::string locales = (dir_ / "locale").string();
  if (sh("mkdir -p locale && localedef -i ru_RU -f UTF-8 locale/ru_RU.UTF-8 && "
         "localedef -i ru_RU -f KOI8-R locale/ru_RU.KOI8-R") != 0)
    GTEST_SKIP() << "localedef cannot make ru_RU (package locales)";
  fs::create_directories(dir_ / "usr/bin");
  fs::create_directories(dir_ / "usr/share");
  const fs::path builder = dir_ / "usr/bin/spellcheck-build-dict";
  fs::copy_file(SC_BUILD_DICT, builder);
  fs::create_directory_symlink(SC_LOCALE_DIR, dir_ / "usr/share/locale");
  write("t.dic", kDic);
  write("t.aff", kAff);

  struct Said {
    const char* help;     // in --help
    const char* missing;  // in the error for a file that is not there
    const char* summary;  // in the progress and summary of a build
  };
  const Said russian = {"Использование: spellcheck-build-dict [ПАРАМЕТР]...",
                        "spellcheck-build-dict: не удаётся прочитать nothing.dic\n",
                        "развёртывание 7 основ программой unmunch"};
  const Said english = {"usage: spellcheck-build-dict [OPTION]...",
                        "spellcheck-build-dict: cannot read nothing.dic\n",
                        "expanding 7 stems with unmunch"};
  struct Case {
    const char* locale;  // the caller's settings
    const Said& said;
    const char* charset;  // of what the builder writes
  };
  const Case table[] = {
      {"LANG=ru_RU.UTF-8", russian, "UTF-8"},
      {"LANG=C LC_MESSAGES=ru_RU.UTF-8", russian, "UTF-8"},
      {"LANG=ru_RU.KOI8-R LC_MESSAGES=ru_RU.UTF-8", russian, "KOI8-R"},
      {"LANG=C LC_ALL=ru_RU.UTF-8", russian, "UTF-8"},
      {"LC_ALL=ru_RU.KOI8-R", russian, "KOI8-R"},
      {"LANG=ru_RU.UTF-8 LC_ALL=C", english, "UTF-8"},
      {"LANG=ru_RU.UTF-8 LC_MESSAGES=C", english, "UTF-8"},
      {"LANG=C", english, "UTF-8"},
  };
  // What the builder wrote to file, in UTF-8.
  const auto text = [&](const std::string& file, const char* charset) {
    const std::string cmd =
        "iconv -f " + std::string(charset) + " -t UTF-8 " + file + " >" + file + ".utf8";
    return sh(cmd) == 0 ? read(file + ".utf8") : "not " + std::string(charset);
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.locale);
    const std::string env =
        "env -u LC_ALL -u LC_MESSAGES -u LANG -u LANGUAGE LOCPATH='" + locales + "' " + c.locale;
    ASSERT_EQ(run("--help", env, builder.string()), 0) << read("err");
    EXPECT_NE(text("stdout", c.charset).find(c.said.help), std::string::npos)
        << text("stdout", c.charset);
    EXPECT_EQ(run("nothing.dic nothing.aff", env, builder.string()), 1);
    EXPECT_EQ(text("err", c.charset), c.said.missing);
    ASSERT_EQ(run(std::string(kPairOnly) + "-o d/dict.dat t", env, builder.string()), 0)
        << read("err");
    EXPECT_NE(text("err", c.charset).find(c.said.summary), std::string::npos)
        << text("err", c.charset);
    EXPECT_EQ(utf8_from_cp866(read("d/dict.dat")), kExpected);
  }
  // A KOI8-R terminal gets KOI8-R, not UTF-8.
  run("nothing.dic nothing.aff", "env -u LANG LOCPATH='" + locales + "' LC_ALL=ru_RU.KOI8-R",
      builder.string());
  EXPECT_EQ(read("err").find(russian.missing), std::string::npos);
}

// Odd hunspell pairs end with a clear message and status 1, and the good dict.dat already there
// stays as it was, with no temporary file left beside it.
TEST_F(BuildDict, OddPairsFailClearlyAndKeepTheOldDictionary) {
  struct Odd {
    const char* what;
    std::string dic;
    std::string aff;
    const char* message;
  };
  const std::string good_aff = kAff;
  const Odd table[] = {
      {"empty .dic", "", good_aff, "t.dic is empty"},
      {"empty .aff", kDic, "", "t.aff is empty"},
      {"no word count", "кот/A\nпёс\n", good_aff, "first line is not a word count"},
      {"truncated .dic", "5\nкот/A\nпёс\n", good_aff, "t.dic is truncated"},
      {"truncated .aff", kDic, "SET UTF-8\nSFX A Y 3\nSFX A 0 а .\n", "SFX A announces 3 rules"},
      {"bad bytes in .dic", "2\nкот\n\xff\xfe\n", good_aff,
       "line 3 holds bytes that are not UTF-8"},
      {"bad bytes in .aff", kDic, good_aff + "SFX A 0 \xc3 .\n", "not UTF-8"},
      {"cut inside a character", std::string("2\nкот\nп\xd1"), good_aff, "truncated"},
      {"unknown encoding", kDic, "SET NO-SUCH-CODE\n", "an encoding iconv does not know"},
  };
  write("d/dict.dat", "good\n");
  for (const Odd& odd : table) {
    SCOPED_TRACE(odd.what);
    write("t.dic", odd.dic);
    write("t.aff", odd.aff);
    EXPECT_EQ(run(std::string(kPairOnly) + "-o d/dict.dat t"), 1);
    EXPECT_NE(read("err").find(odd.message), std::string::npos) << read("err");
    EXPECT_EQ(read("d/dict.dat"), "good\n");
    EXPECT_EQ(hidden("d"), std::vector<std::string>{});
  }
}

// unmunch would take the rest of a line over its buffer for further stems: such lines are
// dropped, counted, and none of their pieces reaches the dictionary.
TEST_F(BuildDict, DropsOverLongLinesBeforeExpansion) {
  write("t.aff", kAff);
  write("t.dic", std::string(kDic).replace(0, 1, "9") + std::string(300, 'a') + "/A\n" +
                     std::string(10000, 'b') + "\n");
  ASSERT_EQ(run(std::string(kPairOnly) + "-o d.dat t"), 0) << read("err");
  EXPECT_EQ(utf8_from_cp866(read("d.dat")), kExpected);
  EXPECT_EQ(figure("lines over 190 bytes"), "2") << read("err");
}

// --add appends in place (a running checker sees the word at the next one), folded and in CP866,
// on a line of its own, and records it in UTF-8 for every rebuild to merge.
TEST_F(BuildDict, AddAppendsInPlaceAndEveryRebuildKeepsTheWord) {
  write("t.dic", kDic);
  write("t.aff", kAff);
  ASSERT_EQ(run(std::string(kPairOnly) + "-q -o d/dict.dat t"), 0) << read("err");
  std::ofstream(dir_ / "d/dict.dat", std::ios::app) << "last";  // no final line feed
  struct stat st {};
  ASSERT_EQ(stat((dir_ / "d/dict.dat").c_str(), &st), 0);
  const ino_t inode = st.st_ino;
  const std::string before = read("d/dict.dat");

  ASSERT_EQ(run("--add Сидила GitHub d"), 0) << read("err");
  ASSERT_EQ(stat((dir_ / "d/dict.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, inode);
  EXPECT_EQ(read("d/dict.dat"), before + "\n" + cp866_from_utf8("сидила\nGitHub\n"));
  EXPECT_EQ(read("d/added-words.txt"), "сидила\nGitHub\n");

  // Again, from inside the directory: nothing doubles.
  ASSERT_EQ(sh("cd d && '" SC_BUILD_DICT "' --add сидила кот"), 0);
  EXPECT_EQ(read("d/dict.dat"), before + "\n" + cp866_from_utf8("сидила\nGitHub\n"));
  EXPECT_EQ(read("d/added-words.txt"), "сидила\nGitHub\nкот\n");

  ASSERT_EQ(run(std::string(kPairOnly) + "-o d/dict.dat t"), 0) << read("err");
  const std::vector<std::string> rebuilt = tokens("d/dict.dat");
  const std::set<std::string> have(rebuilt.begin(), rebuilt.end());
  EXPECT_TRUE(have.count("сидила"));
  EXPECT_TRUE(have.count("GitHub"));
  EXPECT_FALSE(have.count("last"));
  EXPECT_EQ(figure("words of added-words.txt"), "3") << read("err");
}

// Words the checker could never match, or a directory without a dictionary: status 1, nothing
// written.
TEST_F(BuildDict, AddRefusesWhatCanNeverBeFound) {
  write("d/dict.dat", "кот\n");
  const char* wrong[] = {
      "т.е.", "что-то", "два\\ слова", "naïve", "оченьдлинноесловоизтридцатибукв", "''"};
  for (const char* w : wrong) {
    EXPECT_EQ(run(std::string("--add ") + w + " d"), 1) << w;
    EXPECT_NE(read("err"), "") << w;
    EXPECT_EQ(read("d/dict.dat"), "кот\n") << w;
    EXPECT_FALSE(fs::exists(dir_ / "d/added-words.txt")) << w;
  }
  fs::create_directories(dir_ / "empty");
  EXPECT_EQ(run("--add слово empty"), 1);
  EXPECT_NE(read("err").find("no dict.dat in empty"), std::string::npos) << read("err");
}

// The builder reads a word as the checker does: it refuses exactly the words holding a key that
// ends a word (blanks and control characters aside, refused for their own reason) and folds
// exactly the capitals the checker folds, so a word added is a word that can be found.
TEST_F(BuildDict, AddRefusesAndFoldsAsTheCheckerReadsTypedText) {
  const auto quoted = [](const std::string& w) {
    std::string q = "'";
    for (const char c : w)
      q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  };
  std::string delimiters;
  for (const char d : kFullRules.delimiters)
    if (static_cast<unsigned char>(d) > ' ') delimiters += d;
  write("d/dict.dat", "кот\n");
  for (const char d : delimiters) {
    const std::string w = std::string("к") + d + "т";
    EXPECT_EQ(run("--add " + quoted(w) + " d"), 1) << w;
    EXPECT_NE(read("err").find("ends a word at any of " + delimiters + ","), std::string::npos)
        << w << ": " << read("err");
  }
  EXPECT_EQ(read("d/dict.dat"), "кот\n");
  // Every other byte a word can hold, 28 to a word after a letter: added as the checker folds it.
  std::string args, want, word = "q", folded = "q";
  for (int i = 0x21; i <= 0x100; ++i) {
    const auto c = static_cast<unsigned char>(i);
    if (word.size() == kTextSize - 2 || (i == 0x100 && word.size() > 1)) {
      args += quoted(utf8_from_cp866(word)) + " ";
      want += folded + "\n";
      word = folded = "q";
    }
    if (i == 0x100 || c == 0x7F || kFullRules.is_delimiter(c)) continue;
    word += static_cast<char>(c);
    folded += static_cast<char>(rud(c));
  }
  ASSERT_EQ(run("--add " + args + "d"), 0) << read("err");
  EXPECT_EQ(read("d/dict.dat"), "кот\n" + want);
}

// The installed pair, ../share/spellcheck beside the builder's own folder, is never edited.
TEST_F(BuildDict, AddNeverEditsTheInstalledPair) {
  fs::create_directories(dir_ / "usr/bin");
  fs::copy_file(SC_BUILD_DICT, dir_ / "usr/bin/spellcheck-build-dict");
  write("usr/share/spellcheck/dict.dat", "кот\n");
  EXPECT_NE(sh("usr/bin/spellcheck-build-dict --add слово usr/share/spellcheck 2>err"), 0);
  EXPECT_NE(read("err").find("never edited"), std::string::npos) << read("err");
  // Nor through a link to it in a directory of one's own.
  fs::create_directories(dir_ / "mine");
  fs::create_symlink(dir_ / "usr/share/spellcheck/dict.dat", dir_ / "mine/dict.dat");
  EXPECT_NE(sh("usr/bin/spellcheck-build-dict --add слово mine 2>err"), 0);
  EXPECT_NE(read("err").find("never edited"), std::string::npos) << read("err");
  EXPECT_EQ(read("usr/share/spellcheck/dict.dat"), "кот\n");
}

// --add on a full file system, whichever file cannot take the whole word (none of it, or the
// part that the room left in its last page holds): both files stay byte for byte as they were,
// and one line says why. With room again, the same command adds the word to both.
TEST_F(BuildDict, AddOnAFullFileSystemChangesNeitherFile) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  if (const std::string why = mount_tmpfs("fs", 16 * page); !why.empty())
    GTEST_SKIP() << "a full file system is made as a tmpfs mount, which needs root: " << why;
  // "Кощей" is "кощей\n" to dict.dat, 6 bytes in CP866, and 11 bytes of UTF-8 to the list.
  const std::string in_dict = cp866_from_utf8("кощей\n");
  const std::string other = cp866_from_utf8("кот\n");
  struct Full {
    const char* what;
    std::string dict;                 // dict.dat before, in CP866
    std::optional<std::string> list;  // added-words.txt before, if there is one
  };
  const Full table[] = {
      {"dict.dat has no room", lines_of(page), "кот\n"},
      {"dict.dat has room for part of the word", lines_of(page - 3), "кот\n"},
      {"dict.dat has room for just the line feed it lacks", lines_of(page - 2) + "x", "кот\n"},
      {"dict.dat takes the word, added-words.txt has no room", other, lines_of(page)},
      {"added-words.txt has room for part of the word", other, lines_of(page - 5)},
      {"dict.dat takes the word, there is no room for an added-words.txt", other, std::nullopt},
      {"the word is in dict.dat, added-words.txt has no room", other + in_dict, lines_of(page)},
  };
  const fs::path root = dir_ / "fs";
  for (const Full& f : table) {
    SCOPED_TRACE(f.what);
    for (const auto& e : fs::directory_iterator(root))
      fs::remove(e.path());
    write("fs/dict.dat", f.dict);
    if (f.list) write("fs/added-words.txt", *f.list);
    fill(root / "fill");
    EXPECT_EQ(run("--add Кощей fs"), 1);
    const std::string err = read("err");
    EXPECT_NE(err.find("No space left on device); nothing is added"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(unchanged(read("fs/dict.dat"), f.dict));
    if (f.list)
      EXPECT_TRUE(unchanged(read("fs/added-words.txt"), *f.list));
    else
      EXPECT_FALSE(fs::exists(root / "added-words.txt"));

    fs::remove(root / "fill");
    ASSERT_EQ(run("--add Кощей fs"), 0) << read("err");
    EXPECT_TRUE(read("fs/dict.dat").ends_with(in_dict));
    EXPECT_TRUE(read("fs/added-words.txt").ends_with("кощей\n"));
  }
}

// Out of memory, in unmunch or in a word list whose one line is larger than the memory allowed:
// one line says so, with status 1, and the dictionary already there stays as it was, with no
// file left beside it.
TEST_F(BuildDict, OutOfMemoryIsToldInOneLineAndKeepsTheDictionary) {
  write("t.dic", kDic);
  write("t.aff", kAff);
  write("huge.txt", "");
  fs::resize_file(dir_ / "huge.txt", std::uintmax_t{64} << 20);  // sparse: no disk taken
  write("d/dict.dat", "good\n");
  for (const int limit : {8000, 16000, 32000}) {
    SCOPED_TRACE(limit);
    const std::string ulimit = "ulimit -v " + std::to_string(limit);
    EXPECT_EQ(run(std::string(kPairOnly) + "-q -w huge.txt -o d/dict.dat t", ulimit + " &&"), 1);
    const std::string err = read("err");
    EXPECT_TRUE(err.starts_with("build-dict: out of memory")) << err;
    EXPECT_NE(err.find("(limit " + ulimit + " KiB); d/dict.dat is left as it was"),
              std::string::npos)
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(read("d/dict.dat"), "good\n");
    EXPECT_EQ(hidden("d"), std::vector<std::string>{});
  }
}

// A full disk while building, under the temporary directory or under the output: one line says
// so, with status 1, the dictionary already there stays as it was, and no file is left behind.
TEST_F(BuildDict, AFullDiskIsToldInOneLineAndKeepsTheDictionary) {
  if (const std::string why = mount_tmpfs("small", 32 * 1024); !why.empty())
    GTEST_SKIP() << "a full file system is made as a tmpfs mount, which needs root: " << why;
  write("t.dic", kDic);
  write("t.aff", kAff);
  struct Full {
    const char* what;
    std::string env;
    const char* out;
    const char* message;
  };
  const Full table[] = {
      {"temporary directory", "TMPDIR='" + (dir_ / "small").string() + "'", "d",
       "no room left in the temporary directory"},
      {"output", "", "small", "No space left on device; small/dict.dat is left as it was"},
  };
  for (const Full& f : table) {
    SCOPED_TRACE(f.what);
    const std::string dict = std::string(f.out) + "/dict.dat";
    write(dict, "good\n");
    // These words alone take more than the 32 KiB there is.
    std::string many;
    for (int i = 0; i < 10000; ++i)
      many += "w" + std::to_string(i) + "\n";
    write("many.txt", many);
    EXPECT_EQ(run("--no-english -q -w many.txt -o " + dict + " t", f.env), 1);
    const std::string err = read("err");
    EXPECT_NE(err.find(f.message), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(read(dict), "good\n");
    EXPECT_EQ(hidden(f.out), std::vector<std::string>{});
    fs::remove(dir_ / dict);
    EXPECT_TRUE(fs::is_empty(dir_ / "small"));
  }
}

// The builder killed half-way, by SIGKILL or SIGTERM, while unmunch works: the good dict.dat
// stays as it was; ended by a signal it can catch, it also removes its temporary files.
TEST_F(BuildDict, KilledHalfWayLeavesTheGoodDictionary) {
  write("t.dic", kDic);
  write("t.aff", kAff);
  for (const int sig : {SIGKILL, SIGTERM}) {
    SCOPED_TRACE(sig);
    write("d/dict.dat", "good\n");
    const pid_t pid = start_stuck_in("unmunch", "printf 'half\\n'\n",
                                     {"-q", "--no-english", "-o", "d/dict.dat", "t"});
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(hidden("d").empty()) << "the temporary file is made before the work";
    kill(-pid, sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(read("d/dict.dat"), "good\n");
    if (sig == SIGTERM) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 143) << status;
      EXPECT_EQ(hidden("d"), std::vector<std::string>{});
    }
    for (const std::string& f : hidden("d"))
      fs::remove(f);
  }
}

// --add ended by a signal between its two writes, while dict.dat holds the word and
// added-words.txt does not yet: both files are cut back as they were, and the status is the
// signal's.
TEST_F(BuildDict, AddEndedBetweenItsWritesChangesNeitherFile) {
  for (const auto& [sig, status] : {std::pair{SIGTERM, 143}, {SIGINT, 130}, {SIGHUP, 129}}) {
    SCOPED_TRACE(sig);
    const std::string dict = cp866_from_utf8("кот");  // no final line feed
    write("d/dict.dat", dict);
    write("d/added-words.txt", "кот\n");
    // The sync that follows the write to dict.dat never ends.
    const pid_t pid = start_stuck_in("sync", "", {"--add", "Кощей", "d"});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(read("d/dict.dat"), dict + cp866_from_utf8("\nкощей\n")) << "stuck before the write";
    kill(-pid, sig);
    int got = 0;
    ASSERT_EQ(waitpid(pid, &got, 0), pid);
    EXPECT_TRUE(WIFEXITED(got) && WEXITSTATUS(got) == status) << got;
    EXPECT_EQ(read("d/dict.dat"), dict);
    EXPECT_EQ(read("d/added-words.txt"), "кот\n");
  }
}

// tools/build-counts, run in the same scratch directory.
class BuildCounts : public BuildDict {
 protected:
  int counts(const std::string& args) const { return run(args, "", SC_BUILD_COUNTS); }
};

TEST_F(BuildCounts, CountsCyrillicWordsOfEveryTextInSmallLetters) {
  // Capitals folded, Ё among them; Latin words, digits, markup and bad UTF-8 count for nothing;
  // a word at a text's end does not run into the next text's first; CP866's byte order.
  write("one.txt", "Мир, мир и МИР.\n\\fBЁж\\fR ёж 42 peace\xff мир-труд\nконец");
  write("two.txt", "начало Ёж\n");
  ASSERT_EQ(sh("gzip two.txt"), 0);
  ASSERT_EQ(counts("-o counts.dat one.txt two.txt.gz"), 0) << read("err");
  EXPECT_EQ(utf8_from_cp866(read("counts.dat")), "и 1\nконец 1\nмир 4\nначало 1\nтруд 1\nёж 3\n");
  EXPECT_EQ(fs::status(dir_ / "counts.dat").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

TEST_F(BuildCounts, FailsWithoutWordsOrTextsAndKeepsTheOldFile) {
  write("counts.dat", "old 1\n");
  write("latin.txt", "only latin words\n");
  const struct {
    const char* args;
    int status;
  } cases[] = {
      {"-o counts.dat latin.txt", 1},
      {"-o counts.dat missing.txt", 1},
      {"latin.txt", 2},
      {"-x -o counts.dat latin.txt", 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(counts(c.args), c.status) << c.args;
    EXPECT_NE(read("err"), "") << c.args;
    EXPECT_EQ(read("counts.dat"), "old 1\n") << c.args;
  }
  // No temporary file is left behind.
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir_))
    left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"counts.dat", "err", "latin.txt", "stdout"}));
}

// The counts the build made: plenty of words, the common ones common.
TEST(InstalledCounts, HoldTheCommonWordsOfRunningText) {
  const std::optional<WordCounts> made = WordCounts::read(SC_FULL_DIR "/counts.dat");
  ASSERT_TRUE(made.has_value());
  EXPECT_GT(made->size(), 10000U);
  const auto count = [&](const char* utf8) { return made->count(cp866_from_utf8(utf8)); };
  EXPECT_GT(count("и"), 1000U);
  EXPECT_GT(count("нужно"), 10 * count("нежно"));
  EXPECT_GT(count("может"), count("мажет"));
  EXPECT_GT(count("понял"), count("пенял"));
}

}  // namespace
}  // namespace sc
