// The real programs: start-up failures and the ways out, with standard input and output not a
// terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/checker/checker_fixture.h"
#include "tests/checker/programs.h"

namespace sc::test {
namespace {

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
    const ProgramRun run = run_program(GetParam().binary, dir.path(), "/dev/null", true);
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
    const ProgramRun run = run_program(GetParam().binary, data.path(), w.stdin_path);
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

std::string filled(std::string text, const std::string& program, const std::string& share) {
  for (const auto& [key, value] :
       {std::pair<std::string, std::string>{"{program}", program}, {"{share}", share}}) {
    for (std::size_t at; (at = text.find(key)) != std::string::npos;)
      text.replace(at, key.size(), value);
  }
  return text;
}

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
    const ProgramRun run = run_program(t.program(), t.work(), inputs.file("cat"), true);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, filled(c.err, GetParam().name, t.share()));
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
    const ProgramRun run = run_program(t.program(), t.work(), "/dev/null", false, {help});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind("Usage: " + program + " [--help | --version]\n       " + program +
                                " --list [FILE...]\n",
                            0),
              0u)
        << run.out;
    for (const std::string& needed :
         {std::string("Ctrl-C"), std::string("Backspace"), std::string("dict.dat"),
          std::string("spec.dat"), t.share().substr(0, t.share().size() - 1), program + "(1)",
          std::string("dict.dat(5)"), std::string("FILE:LINE:COLUMN: WORD"),
          std::string("--list --suggest")})
      EXPECT_NE(run.out.find(needed), std::string::npos) << needed << " in\n" << run.out;
  }
  {
    const ProgramRun run = run_program(t.program(), t.work(), "/dev/null", false, {"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, program + " " SPELLCHECK_VERSION "\n");
  }
  struct Wrong {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Wrong> wrong = {
      {{"-x"}, program + ": unknown argument '-x'; try '" + program + " --help'\n"},
      {{"help"}, program + ": unknown argument 'help'; try '" + program + " --help'\n"},
      {{""}, program + ": unknown argument ''; try '" + program + " --help'\n"},
      {{"--help", "--version"}, program + ": too many arguments; try '" + program + " --help'\n"},
  };
  for (const Wrong& w : wrong) {
    SCOPED_TRACE(w.args[0]);
    const ProgramRun run = run_program(t.program(), t.work(), "/dev/null", false, w.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, w.err);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, StartUp, testing::ValuesIn(programs()), program_name);

}  // namespace
}  // namespace sc::test
