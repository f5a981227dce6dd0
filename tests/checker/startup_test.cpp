// The real programs: start-up failures and the ways out, with standard input and output not a
// terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/checker/checker_fixture.h"

namespace sc::test {
namespace {

struct Program {
  std::string name;
  std::string binary;
};

void PrintTo(const Program& p, std::ostream* os) {
  *os << p.name;
}

std::vector<Program> programs() {
  return {
      {"spellcheck", SPELLCHECK_BIN},
#ifdef SPELLCHECK_BASIC_BIN
      {"spellcheck-basic", SPELLCHECK_BASIC_BIN},
#endif
  };
}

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
      {"both missing", File::missing, File::missing, "dict.dat", ENOENT},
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

INSTANTIATE_TEST_SUITE_P(Programs, StartUp, testing::ValuesIn(programs()),
                         [](const testing::TestParamInfo<Program>& info) {
                           std::string n = info.param.name;
                           for (char& c : n) {
                             if (c == '-') c = '_';
                           }
                           return n;
                         });

}  // namespace
}  // namespace sc::test
