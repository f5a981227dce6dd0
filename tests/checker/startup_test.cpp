// The real programs: start-up failures and the ways out, with standard input and output not a
// terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/checker/checker_fixture.h"
#include "tests/checker/programs.h"

namespace sc::test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

enum class File { present, missing, unreadable, symlink_loop };

struct StartCase {
  const char* name;
  File dict;
  File affixes;
  const char* failing;  // the file named in the message
  int err;              // its errno
};

void make(const TempDir& dir, const char* name, File how) {
  switch (how) {
    case File::present:
      dir.write(name, "cat\n*\n");
      break;
    case File::missing:
      break;
    case File::unreadable:
      dir.write(name, "cat\n*\n");
      chmod(dir.file(name).c_str(), 0);
      break;
    case File::symlink_loop:
      ASSERT_EQ(symlink(name, dir.file(name).c_str()), 0);
      break;
  }
}

class StartUp : public testing::TestWithParam<Program> {};

// An unreadable file is one of mode 000 read by a user without privileges: the program runs as
// user 65534 when the tests run as root, who could read any file. A symbolic link to itself is a
// name that cannot be opened for anyone.
TEST_P(StartUp, FailureToOpenADataFileIsReportedWithStatus1) {
  const StartCase cases[] = {
      {"dict missing", File::missing, File::present, "dict.dat", ENOENT},
      {"spec missing", File::present, File::missing, "spec.dat", ENOENT},
      {"dict unreadable", File::unreadable, File::present, "dict.dat", EACCES},
      {"spec unreadable", File::present, File::unreadable, "spec.dat", EACCES},
      {"dict a symlink loop", File::symlink_loop, File::present, "dict.dat", ELOOP},
      {"spec a symlink loop", File::present, File::symlink_loop, "spec.dat", ELOOP},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    chmod(dir.path().c_str(), 0755);  // reachable by the unprivileged user
    make(dir, "dict.dat", c.dict);
    make(dir, "spec.dat", c.affixes);
    const ProgramRun run =
        run_program(GetParam().binary, {}, {.dir = dir.path(), .unprivileged = true});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              GetParam().name + ": cannot open " + c.failing + ": " + std::strerror(c.err) + "\n");
  }
}

TEST_P(StartUp, WaysOutGiveTheirStatus) {
  const DataDir data("cat\n");
  const TempDir inputs;
  inputs.write("empty", "");
  inputs.write("ctrl-c", "do\3more");
  inputs.write("unfinished", "do");
  struct Way {
    std::string stdin_path;
    int status;
  };
  for (const Way& w : {Way{inputs.file("empty"), 0}, Way{inputs.file("ctrl-c"), 3},
                       Way{inputs.file("unfinished"), 0},
                       // Reading a directory fails: a read error.
                       Way{inputs.path(), 1}}) {
    SCOPED_TRACE(w.stdin_path);
    const ProgramRun run =
        run_program(GetParam().binary, {}, {.dir = data.path(), .stdin_path = w.stdin_path});
    EXPECT_EQ(run.status, w.status);
    EXPECT_EQ(run.err, "");
  }
}

// A tree laid out as an installation: the program copied into T/bin, the installed pair in
// T/share/spellcheck, and T/work as the current directory.
class Installed {
 public:
  explicit Installed(const std::string& binary) {
    namespace fs = std::filesystem;
    chmod(t_.path().c_str(), 0755);  // reachable by the unprivileged user
    for (const char* d : {"bin", "share", "share/spellcheck", "work"}) {
      fs::create_directory(t_.file(d));
      chmod(t_.file(d).c_str(), 0755);
    }
    program_ = t_.file("bin") + "/" + fs::path(binary).filename().string();
    fs::copy_file(binary, program_);
  }
  const std::string& program() const { return program_; }
  std::string work(std::string_view name = "") const {
    return t_.file("work") + "/" + std::string(name);
  }
  std::string share(std::string_view name = "") const {
    return t_.file("share/spellcheck") + "/" + std::string(name);
  }

 private:
  TempDir t_;
  std::string program_;
};

// What a place holds under each name.
enum class Entry { none, dog, cat, directory, dangling_link, unreadable };

void put(const std::string& path, Entry e) {
  switch (e) {
    case Entry::none:
      break;
    case Entry::dog:
    case Entry::cat:
    case Entry::unreadable: {
      std::FILE* f = std::fopen(path.c_str(), "w");
      ASSERT_NE(f, nullptr);
      // A dictionary of one word; the same bytes serve as an affix file that strips nothing.
      std::fputs(e == Entry::dog ? "dog\n" : "cat\n", f);
      std::fclose(f);
      chmod(path.c_str(), e == Entry::unreadable ? 0 : 0644);
      break;
    }
    case Entry::directory:
      ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
      break;
    case Entry::dangling_link:
      ASSERT_EQ(symlink("nowhere", path.c_str()), 0);
      break;
  }
}

struct PlaceCase {
  const char* name;
  Entry dict, affixes;  // in the current directory
  Entry installed_dict, installed_spec;
  int status;
  bool cat_found;   // with status 0: "cat" typed was found (so the dictionary came from there)
  std::string err;  // the expected standard error, with {program}, {share} put in
};

// The current directory first: an entry of either name, whatever it is, means the pair is taken
// from there, and fails there. Only when it holds neither is the installed pair opened. The
// unreadable cases run the program as an unprivileged user (the tests run as root, who could
// read a file of mode 000).
TEST_P(StartUp, DataFilesComeFromTheCurrentDirectoryElseTheInstalledPair) {
  const std::string enoent = std::strerror(ENOENT);
  const std::string hint =
      "{program}: to get a dictionary, install the spellcheck package, run `make dict` in its "
      "source tree, or see spellcheck-build-dict(1)\n";
  const std::string nothing_here = "{program}: no dict.dat or spec.dat in the current directory, ";
  const std::vector<PlaceCase> cases = {
      {"both here", Entry::cat, Entry::dog, Entry::dog, Entry::dog, 0, true, ""},
      {"neither here: the installed pair", Entry::none, Entry::none, Entry::cat, Entry::dog, 0,
       true, ""},
      {"only dict.dat here", Entry::cat, Entry::none, Entry::cat, Entry::dog, 1, false,
       "{program}: cannot open spec.dat: " + enoent + "\n"},
      {"only spec.dat here", Entry::none, Entry::dog, Entry::cat, Entry::dog, 1, false,
       "{program}: cannot open dict.dat: " + enoent + "\n"},
      {"dict.dat a directory here", Entry::directory, Entry::dog, Entry::cat, Entry::dog, 1, false,
       "{program}: cannot open dict.dat: " + std::string(std::strerror(EISDIR)) + "\n"},
      {"only a directory named dict.dat here", Entry::directory, Entry::none, Entry::cat,
       Entry::dog, 1, false,
       "{program}: cannot open dict.dat: " + std::string(std::strerror(EISDIR)) + "\n"},
      {"only a dangling link named spec.dat here", Entry::none, Entry::dangling_link, Entry::cat,
       Entry::dog, 1, false, "{program}: cannot open dict.dat: " + enoent + "\n"},
      {"only an unreadable dict.dat here", Entry::unreadable, Entry::none, Entry::cat, Entry::dog,
       1, false, "{program}: cannot open dict.dat: " + std::string(std::strerror(EACCES)) + "\n"},
      {"neither anywhere", Entry::none, Entry::none, Entry::none, Entry::none, 1, false,
       nothing_here + "and cannot open {share}dict.dat: " + enoent + "\n" + hint},
      {"installed spec.dat missing", Entry::none, Entry::none, Entry::cat, Entry::none, 1, false,
       nothing_here + "and cannot open {share}spec.dat: " + enoent + "\n" + hint},
      {"installed dict.dat unreadable", Entry::none, Entry::none, Entry::unreadable, Entry::dog, 1,
       false,
       nothing_here + "and cannot open {share}dict.dat: " + std::strerror(EACCES) + "\n" + hint},
  };
  const TempDir inputs;
  chmod(inputs.path().c_str(), 0755);
  inputs.write("cat", "cat ");
  chmod(inputs.file("cat").c_str(), 0644);
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Installed t(GetParam().binary);
    put(t.work("dict.dat"), c.dict);
    put(t.work("spec.dat"), c.affixes);
    put(t.share("dict.dat"), c.installed_dict);
    put(t.share("spec.dat"), c.installed_spec);
    const ProgramRun run = run_program(
        t.program(), {}, {.dir = t.work(), .stdin_path = inputs.file("cat"), .unprivileged = true});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, filled(c.err, {{"{program}", GetParam().name}, {"{share}", t.share()}}));
    EXPECT_LE(std::count(run.err.begin(), run.err.end(), '\n'), 3);
    if (c.status == 0) {
      // A word not found is written a second time, in red.
      std::size_t times = 0;
      for (std::size_t at = 0; (at = run.out.find("cat", at)) != std::string::npos; at += 3)
        ++times;
      EXPECT_EQ(times, c.cat_found ? 1u : 2u) << run.out;
    } else {
      EXPECT_EQ(run.out, "");
    }
  }
}

// --help and --version answer on standard output whatever the data files; any other argument is
// refused in one line that points to --help.
TEST_P(StartUp, ArgumentsAreHelpVersionOrAnError) {
  const Installed t(GetParam().binary);  // no data anywhere: an argument never needs it
  const std::string& program = GetParam().name;
  for (const char* help : {"--help", "-h"}) {
    SCOPED_TRACE(help);
    const ProgramRun run = run_program(t.program(), {help}, {.dir = t.work()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::string usage = "Usage: " + program + " [--suggest] [--no-pause] [--save FILE]\n";
    EXPECT_EQ(run.out.rfind(usage, 0), 0u) << run.out;
    for (const char* line : {" --list [--suggest] [FILE...]\n", " --add WORD...\n",
                             " --add WORD --like MODEL\n", " --help | --version\n"})
      EXPECT_NE(run.out.find("\n       " + program + line), std::string::npos) << line << run.out;
    // Every option the parser takes, the places the programs read and every manual page.
    for (const std::string& needed : {std::string("Ctrl-C"),
                                      std::string("Backspace"),
                                      std::string("dict.dat"),
                                      std::string("spec.dat"),
                                      t.share().substr(0, t.share().size() - 1),
                                      std::string("FILE:LINE:COLUMN: WORD"),
                                      std::string("--list --suggest"),
                                      std::string("-l, --list"),
                                      std::string("--suggest  "),
                                      std::string("--no-pause  "),
                                      std::string("--save FILE  "),
                                      std::string("--add WORD...  "),
                                      std::string("--add WORD --like MODEL\n"),
                                      std::string("-h, --help"),
                                      std::string("--version  "),
                                      std::string("$XDG_DATA_HOME/spellcheck/words"),
                                      std::string("~/.local/share/spellcheck/words"),
                                      std::string("spellcheck(1)"),
                                      std::string("spellcheck-basic(1)"),
                                      std::string("spellcheck-build-dict(1)"),
                                      std::string("dict.dat(5)"),
                                      std::string("spec.dat(5)"),
                                      "man -L ru " + program})
      EXPECT_NE(run.out.find(needed), std::string::npos) << needed << " in\n" << run.out;
  }
  {
    const ProgramRun run = run_program(t.program(), {"--version"}, {.dir = t.work()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, program + " " SPELLCHECK_VERSION "\n");
  }
  struct Wrong {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string help = "; try '" + program + " --help'\n";
  const std::vector<Wrong> wrong = {
      {{"-x"}, program + ": unknown option '-x'" + help},
      {{"help"}, program + ": unexpected argument 'help' (FILEs go with --list)" + help},
      {{""}, program + ": unexpected argument '' (FILEs go with --list)" + help},
      {{"--save"}, program + ": --save needs a FILE" + help},
      {{"--add"}, program + ": --add needs a WORD" + help},
      {{"--add", "a", "b", "--like", "c"}, program + ": --like takes one WORD" + help},
      {{"--list", "--save", "f"}, program + ": --save is for typing, not for --list" + help},
      {{"--no-pause", "--list"}, program + ": --no-pause is for typing, not for --list" + help},
  };
  for (const Wrong& w : wrong) {
    SCOPED_TRACE(w.args[0]);
    const ProgramRun run = run_program(t.program(), w.args, {.dir = t.work()});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, w.err);
  }
}

// Descriptors 0, 1 and 2 closed when the program starts: a closed standard input reads as the
// end of input and a closed standard error as /dev/null, a closed standard output is refused.
// None of them is ever taken by a data file: dict.dat as standard input would be typed as keys.
TEST_P(StartUp, ClosedStandardDescriptors) {
  const DataDir data("cat dog\n");
  const std::string& name = GetParam().name;
  const std::string exec = "exec " + shell_quote(GetParam().binary) + " ";
  const std::string refused = name + ": standard output is closed\n";
  struct Case {
    const char* redirections;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"<&-", 0, ""},          {">&-", 1, refused}, {">&- <&-", 1, refused},
      {"<&- >&- 2>&-", 1, ""}, {"2>&- <&-", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.redirections);
    const ProgramRun run = run_shell(exec + c.redirections, {.dir = data.path()});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out.find("cat"), std::string::npos) << "dict.dat read as keys:\n" << run.out;
    EXPECT_EQ(run.out.find("dog"), std::string::npos) << run.out;
    // Refused before anything is drawn.
    if (c.status == 1) {
      EXPECT_EQ(run.out, "");
    }
  }
}

// With standard error closed the program runs on with /dev/null there, and its data files take
// descriptors above 2. Standard input is a FIFO the test holds, so the program waits for keys
// while its descriptors are looked at.
TEST_P(StartUp, DataFilesNeverTakeAStandardDescriptor) {
  const DataDir data("cat\n");
  const TempDir t;
  const std::string keys = t.file("keys");
  ASSERT_EQ(mkfifo(keys.c_str(), 0600), 0);
  const std::string pid_file = t.file("pid");
  auto running = std::async(std::launch::async, [&] {
    // A shell of its own, as $$ in a subshell is its parent's.
    const std::string script = "echo $$ > " + shell_quote(pid_file) + "; exec " +
                               shell_quote(GetParam().binary) + " <" + shell_quote(keys) + " 2>&-";
    return run_shell("exec sh -c " + shell_quote(script), {.dir = data.path()});
  });
  // Opening the FIFO for writing waits for the program's shell to open it for reading.
  const int writer = ::open(keys.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  std::string pid;
  for (int tries = 0; tries < 3000 && pid.empty(); ++tries) {
    std::ifstream(pid_file) >> pid;
    if (pid.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(pid.empty());
  const std::string fds = "/proc/" + pid + "/fd/";
  // The program has started once dict.dat is open.
  std::map<int, std::string> open_files;
  for (int tries = 0; tries < 3000; ++tries) {
    open_files.clear();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(fds, ec)) {
      std::error_code ignored;
      open_files[std::stoi(entry.path().filename().string())] =
          std::filesystem::read_symlink(entry.path(), ignored).string();
    }
    const bool started = std::any_of(open_files.begin(), open_files.end(),
                                     [](const auto& f) { return f.second.ends_with("/dict.dat"); });
    if (started) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(open_files[0], keys);
  EXPECT_EQ(open_files[2], "/dev/null");
  for (const auto& [fd, path] : open_files) {
    if (path.ends_with(".dat")) {
      EXPECT_GT(fd, 2) << path;
    }
  }
  ASSERT_EQ(write(writer, "cat \3", 5), 5);
  close(writer);
  const ProgramRun run = running.get();
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.out.find("cat"), std::string::npos) << run.out;
}

// A standard output that cannot be written ends the program with a message, not silently: the
// checker's screen, and the answers to --help and --version.
TEST_P(StartUp, FailingStandardOutputEndsWithAMessage) {
  const DataDir data("cat\n");
  const TempDir t;
  t.write("keys", "cat dog ");
  for (const char* args : {"", "--help", "--version"}) {
    SCOPED_TRACE(args);
    const ProgramRun run = run_shell("exec " + shell_quote(GetParam().binary) + " " + args + " <" +
                                         shell_quote(t.file("keys")) + " >/dev/full",
                                     {.dir = data.path()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, GetParam().name +
                           ": cannot write to standard output: " + std::strerror(ENOSPC) + "\n");
  }
}

// Memory that runs out under a small address-space limit: a message and status 1, never an
// abort, in the user's language too. The limit at which it runs out depends on the build, so
// limits are tried upwards until the program runs to the end of its input; below the range the
// loader itself fails (127). The sanitizers cannot start under such a limit.
TEST_P(StartUp, OutOfMemoryIsReportedWithStatus1) {
  if (kSanitized) GTEST_SKIP() << "the sanitized build cannot start under ulimit -v";
  const DataDir data("cat\n");
  const TempDir t;
  t.write("keys", "cat dog");
  const RussianLocales locales;
  struct Case {
    std::string env;
    std::string line;
  };
  std::vector<Case> cases = {{"", GetParam().name + ": out of memory\n"}};
  if (locales.made())
    cases.push_back({locales.env("LANG=ru_RU.UTF-8"), GetParam().name + ": не хватило памяти\n"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env);
    int reported = 0;
    int status = -1;
    for (int kib = 3000; kib <= 30000 && status != 0; kib += 200) {
      SCOPED_TRACE("ulimit -v " + std::to_string(kib));
      const ProgramRun run =
          run_shell("ulimit -v " + std::to_string(kib) + " && exec " + c.env +
                        shell_quote(GetParam().binary) + " <" + shell_quote(t.file("keys")),
                    {.dir = data.path()});
      status = run.status;
      EXPECT_TRUE(status == 0 || status == 1 || status == 127) << status << " " << run.err;
      // So short of memory that even the catalogue could not be read, the line stays English.
      const std::string english = cases.front().line;
      if (status == 1) {
        EXPECT_TRUE(run.err == c.line || run.err == english) << run.err;
        if (run.err == c.line) ++reported;
      }
    }
    EXPECT_EQ(status, 0) << "the program never started";
    EXPECT_GT(reported, 0) << "no limit made the program say it ran out of memory";
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, StartUp, testing::ValuesIn(programs()), program_name);

}  // namespace
}  // namespace sc::test
