// The Makefile as the README's two commands use it: `make run` installs and builds only what
// running needs, in a build of its own without tests; `make test` never runs a build configured
// without them, and an empty test list fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support.h"

namespace {

namespace fs = std::filesystem;

using sc::test::TempDir;
using Result = sc::test::ProgramRun;

// Runs a shell command in the source tree, with no make of the caller's leaking in; its standard
// error in out too.
Result sh(const std::string& command) {
  return sc::test::run_shell("env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL " + command + " 2>&1",
                             {.dir = SC_SOURCE_DIR});
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    out.push_back(line);
  return out;
}

// The compiler, the build tools, the dictionary's sources and the word counts' texts; no test,
// fuzz or benchmark package.
TEST(MakeRun, InstallsOnlyWhatRunningNeeds) {
  const Result r = sh("make -s print-run-packages");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(lines(r.out),
            (std::vector<std::string>{"cmake", "ninja-build", "g++", "gettext", "gettext-base",
                                      "hunspell-ru", "hunspell-tools", "hunspell-en-us",
                                      "wamerican", "dasher-data", "manpages-ru"}));
  // And `make run` asks for exactly that list.
  const Result dry = sh("make -n run RUN_BUILD=/nonexistent");
  ASSERT_EQ(dry.status, 0) << dry.out;
  EXPECT_NE(
      dry.out.find("for p in cmake ninja-build g++ gettext gettext-base hunspell-ru hunspell-tools "
                   "hunspell-en-us wamerican;"),
      std::string::npos)
      << dry.out;
  // The texts of the word counts without what they recommend.
  EXPECT_NE(dry.out.find("for p in dasher-data manpages-ru;"), std::string::npos) << dry.out;
  EXPECT_NE(dry.out.find("--no-install-recommends"), std::string::npos) << dry.out;
}

// Before the program starts, `make run` says what to type, how to quit and where the help is, in
// the language of the locale gettext would take for messages: the first of LC_ALL, LC_MESSAGES
// and LANG that is set and not empty.
TEST(MakeRun, SaysAWordBeforeTheFirstKeyInTheLocalesLanguage) {
  constexpr const char* kRussian =
      "Набирайте текст, ошибки выделятся красным. Выход: Ctrl-C; справка: spellcheck -h";
  constexpr const char* kEnglish =
      "Type Russian text; misspelt words turn red. Ctrl-C quits; see spellcheck --help";
  const std::pair<const char*, const char*> table[] = {
      {"", kEnglish},
      {"LANG=ru_RU.UTF-8", kRussian},
      {"LANG=ru_UA.KOI8-U", kRussian},
      {"LANG=en_GB.UTF-8", kEnglish},
      {"LANG=C.UTF-8", kEnglish},
      {"LC_MESSAGES=ru_RU.UTF-8 LANG=C", kRussian},
      {"LC_MESSAGES=C LANG=ru_RU.UTF-8", kEnglish},
      {"LC_ALL=ru_RU.UTF-8 LC_MESSAGES=C", kRussian},
      {"LC_ALL=C LANG=ru_RU.UTF-8", kEnglish},
      {"LC_ALL= LC_MESSAGES= LANG=ru_RU.UTF-8", kRussian},
  };
  for (const auto& [env, line] : table) {
    const Result r = sh("env -u LC_ALL -u LC_MESSAGES -u LANG " + std::string(env) +
                        " make -s print-run-greeting");
    EXPECT_EQ(r.status, 0) << env << ": " << r.out;
    EXPECT_EQ(r.out, std::string(line) + "\n") << env;
  }
  // Both runs say it just before the program starts.
  for (const char* target : {"run", "run-sample"}) {
    const Result dry = sh(std::string("make -n ") + target + " RUN_BUILD=/nonexistent");
    ASSERT_EQ(dry.status, 0) << dry.out;
    const std::size_t program = dry.out.find("bin/spellcheck;");
    ASSERT_NE(program, std::string::npos) << target << ":\n" << dry.out;
    const std::size_t greeting = dry.out.find("misspelt words turn red");
    EXPECT_LT(dry.out.find("cmake --build"), greeting) << dry.out;
    EXPECT_LT(greeting, program) << dry.out;
  }
}

// The build `make run` configures has no test, fuzz or benchmark target and looked for none of
// their libraries; the targets it builds exist there.
TEST(MakeRun, BuildsInADirectoryOfItsOwnWithoutTests) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const fs::path build = dir.path() / "build-run";
  const Result dry = sh("make -n run RUN_BUILD='" + build.string() + "'");
  ASSERT_EQ(dry.status, 0) << dry.out;
  std::string configure, compile;
  for (const std::string& line : lines(dry.out)) {
    if (line.starts_with("cmake -S")) configure = line;
    if (line.starts_with("cmake --build")) compile = line;
    EXPECT_EQ(line.find("ctest"), std::string::npos) << line;
  }
  ASSERT_NE(configure.find("-B " + build.string()), std::string::npos) << dry.out;
  EXPECT_NE(configure.find("-DSPELLCHECK_TESTS=OFF"), std::string::npos) << configure;
  ASSERT_NE(compile.find("--target"), std::string::npos) << compile;
  const Result configured = sh(configure);
  ASSERT_EQ(configured.status, 0) << configured.out;

  std::ifstream cache_file(build / "CMakeCache.txt");
  std::stringstream cache;
  cache << cache_file.rdbuf();
  for (const char* looked_for : {"GTest_DIR", "benchmark_DIR", "TMUX:"})
    EXPECT_EQ(cache.str().find(looked_for), std::string::npos) << looked_for;

  const Result targets = sh("ninja -C '" + build.string() + "' -t targets all");
  ASSERT_EQ(targets.status, 0) << targets.out;
  for (const std::string& line : lines(targets.out)) {
    const std::string target = line.substr(0, line.find(':'));
    if (target.starts_with("/")) continue;  // a file of the source tree, not built
    for (const char* test_like : {"test", "fuzz", "bench", "gtest", "quality"})
      EXPECT_EQ(target.find(test_like), std::string::npos) << target;
  }
  std::istringstream wanted(compile.substr(compile.find("--target") + 8));
  for (std::string target; wanted >> target;) {
    const Result known = sh("ninja -C '" + build.string() + "' -t query " + target);
    EXPECT_EQ(known.status, 0) << target << ": " << known.out;
  }
}

// Every apt-get the Makefile runs waits for the dpkg lock that another apt-get holds, rather than
// failing; the only apt-get without it is the one it tells a user to type.
TEST(MakeDeps, EveryAptGetWaitsForTheDpkgLock) {
  const Result dry = sh("make -n deps PACKAGES=no-such-package");
  ASSERT_EQ(dry.status, 0) << dry.out;
  int runs = 0;
  for (std::size_t at = dry.out.find("apt-get"); at != std::string::npos;
       at = dry.out.find("apt-get", at + 1)) {
    const std::string_view before = std::string_view(dry.out).substr(0, at);
    if (before.ends_with("sudo ") || before.ends_with("command -v ")) continue;
    ++runs;
    constexpr std::string_view kWaiting = "apt-get -o DPkg::Lock::Timeout=600 ";
    EXPECT_EQ(dry.out.compare(at, kWaiting.size(), kWaiting), 0) << dry.out.substr(at, 60);
  }
  EXPECT_EQ(runs, 2) << dry.out;  // update and install
}

// `make package` builds both packages and lets lintian fail it on a warning too.
TEST(MakePackage, ChecksBothPackagesWithLintian) {
  const Result dry = sh("make -n package PACKAGE_BUILD=/p");
  ASSERT_EQ(dry.status, 0) << dry.out;
  const std::size_t at = dry.out.find("lintian --fail-on error,warning");
  ASSERT_NE(at, std::string::npos) << dry.out;
  const std::string rest = dry.out.substr(at);
  EXPECT_NE(rest.find("/p/spellcheck_*.deb"), std::string::npos) << rest;
  EXPECT_NE(rest.find("/p/spellcheck-data_*.deb"), std::string::npos) << rest;
  EXPECT_NE(rest.find("arch-dep-package-has-big-usr-share"), std::string::npos) << rest;
}

// `make test` configures every build it tests with the tests on (whatever an earlier configure
// left in the cache) and lets ctest fail when it finds no test.
TEST(MakeTest, EveryBuildItTestsHasTheTests) {
  const Result dry = sh("make -n test BUILD=/b1 SAN_BUILD=/b2 FUZZ_BUILD=/b3");
  ASSERT_EQ(dry.status, 0) << dry.out;
  int configures = 0, ctests = 0;
  for (const std::string& line : lines(dry.out)) {
    if (line.starts_with("cmake -S")) {
      ++configures;
      EXPECT_NE(line.find("-DSPELLCHECK_TESTS=ON"), std::string::npos) << line;
    }
    if (line.find("ctest") != std::string::npos) {
      ++ctests;
      EXPECT_NE(line.find("--no-tests=error"), std::string::npos) << line;
    }
  }
  EXPECT_EQ(configures, 3) << dry.out;
  EXPECT_EQ(ctests, 3) << dry.out;
}

// `make build` configures a build only when it is not yet configured with the tests and the same
// sanitizing; `make check` runs that build's tests but the slow groups, failing on an empty list.
TEST(MakeBuild, ConfiguresOnlyWhatIsNotConfiguredAlike) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const auto configures = [&dir](const std::string& cache, const std::string& args) {
    std::ofstream(dir.path() / "CMakeCache.txt") << cache;
    std::ofstream(dir.path() / "build.ninja");
    const Result dry = sh("make -n build BUILD='" + dir.path().string() + "' " + args);
    EXPECT_EQ(dry.status, 0) << dry.out;
    return dry.out.find("cmake -S") != std::string::npos;
  };
  const std::string plain = "SPELLCHECK_SANITIZE:BOOL=OFF\nSPELLCHECK_TESTS:BOOL=ON\n";
  EXPECT_FALSE(configures(plain, ""));
  EXPECT_TRUE(configures(plain, "SANITIZE=ON"));
  EXPECT_TRUE(configures("SPELLCHECK_SANITIZE:BOOL=OFF\nSPELLCHECK_TESTS:BOOL=OFF\n", ""));
  fs::remove(dir.path() / "build.ninja");
  const Result fresh = sh("make -n build BUILD='" + dir.path().string() + "'");
  EXPECT_NE(fresh.out.find("cmake -S"), std::string::npos) << fresh.out;

  const Result check = sh("make -n check BUILD=/b1");
  ASSERT_EQ(check.status, 0) << check.out;
  const std::size_t ctest = check.out.find("ctest");
  ASSERT_NE(ctest, std::string::npos) << check.out;
  const std::string line = check.out.substr(ctest, check.out.find('\n', ctest) - ctest);
  EXPECT_NE(line.find("--no-tests=error"), std::string::npos) << line;
  EXPECT_NE(line.find("-LE 'e2e|fuzz|package'"), std::string::npos) << line;
}

}  // namespace
