// The Makefile as the README's two commands use it: `make run` installs and builds only what
// running needs, in a build of its own without tests; `make test` never runs a build configured
// without them, and an empty test list fails.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/shell.h"

namespace {

namespace fs = std::filesystem;

using sc::testing::Result;

// Runs a shell command in the source tree, with no make of the caller's leaking in.
Result sh(const std::string& command) {
  return sc::testing::sh("cd '" SC_SOURCE_DIR "' && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL " +
                         command + " 2>&1");
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    out.push_back(line);
  return out;
}

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "spellcheck-make-XXXXXX").string();
    if (mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The compiler, the build tools and the dictionary's sources; no test, fuzz or benchmark package.
TEST(MakeRun, InstallsOnlyWhatRunningNeeds) {
  const Result r = sh("make -s print-run-packages");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(lines(r.output), (std::vector<std::string>{"cmake", "ninja-build", "g++", "hunspell-ru",
                                                       "hunspell-tools", "wamerican"}));
  // And `make run` asks for exactly that list.
  const Result dry = sh("make -n run RUN_BUILD=/nonexistent");
  ASSERT_EQ(dry.status, 0) << dry.output;
  EXPECT_NE(dry.output.find("for p in cmake ninja-build g++ hunspell-ru hunspell-tools wamerican;"),
            std::string::npos)
      << dry.output;
}

// The build `make run` configures has no test, fuzz or benchmark target and looked for none of
// their libraries; the targets it builds exist there.
TEST(MakeRun, BuildsInADirectoryOfItsOwnWithoutTests) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const fs::path build = dir.path() / "build-run";
  const Result dry = sh("make -n run RUN_BUILD='" + build.string() + "'");
  ASSERT_EQ(dry.status, 0) << dry.output;
  std::string configure, compile;
  for (const std::string& line : lines(dry.output)) {
    if (line.starts_with("cmake -S")) configure = line;
    if (line.starts_with("cmake --build")) compile = line;
    EXPECT_EQ(line.find("ctest"), std::string::npos) << line;
  }
  ASSERT_NE(configure.find("-B " + build.string()), std::string::npos) << dry.output;
  EXPECT_NE(configure.find("-DSPELLCHECK_TESTS=OFF"), std::string::npos) << configure;
  ASSERT_NE(compile.find("--target"), std::string::npos) << compile;
  const Result configured = sh(configure);
  ASSERT_EQ(configured.status, 0) << configured.output;

  std::ifstream cache_file(build / "CMakeCache.txt");
  std::stringstream cache;
  cache << cache_file.rdbuf();
  for (const char* looked_for : {"GTest_DIR", "benchmark_DIR", "TMUX:"})
    EXPECT_EQ(cache.str().find(looked_for), std::string::npos) << looked_for;

  const Result targets = sh("ninja -C '" + build.string() + "' -t targets all");
  ASSERT_EQ(targets.status, 0) << targets.output;
  for (const std::string& line : lines(targets.output)) {
    const std::string target = line.substr(0, line.find(':'));
    if (target.starts_with("/")) continue;  // a file of the source tree, not built
    for (const char* test_like : {"test", "fuzz", "bench", "gtest", "quality"})
      EXPECT_EQ(target.find(test_like), std::string::npos) << target;
  }
  std::istringstream wanted(compile.substr(compile.find("--target") + 8));
  for (std::string target; wanted >> target;) {
    const Result known = sh("ninja -C '" + build.string() + "' -t query " + target);
    EXPECT_EQ(known.status, 0) << target << ": " << known.output;
  }
}

// `make test` configures every build it tests with the tests on (whatever an earlier configure
// left in the cache) and lets ctest fail when it finds no test.
TEST(MakeTest, EveryBuildItTestsHasTheTests) {
  const Result dry = sh("make -n test BUILD=/b1 SAN_BUILD=/b2 FUZZ_BUILD=/b3");
  ASSERT_EQ(dry.status, 0) << dry.output;
  int configures = 0, ctests = 0;
  for (const std::string& line : lines(dry.output)) {
    if (line.starts_with("cmake -S")) {
      ++configures;
      EXPECT_NE(line.find("-DSPELLCHECK_TESTS=ON"), std::string::npos) << line;
    }
    if (line.find("ctest") != std::string::npos) {
      ++ctests;
      EXPECT_NE(line.find("--no-tests=error"), std::string::npos) << line;
    }
  }
  EXPECT_EQ(configures, 3) << dry.output;
  EXPECT_EQ(ctests, 3) << dry.output;
}

}  // namespace
