// What every test program shares: a temporary folder of a test's own, and one way to run a
// program or a shell command and get its exit status and output.
//
// Every test program's main (tests/main.cpp) points HOME and XDG_DATA_HOME at an empty folder of
// its own for the whole run, so that neither a test nor any program it starts ever reads the
// developer's own word list; a test that wants one names its folder itself.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sc::test {

// s quoted for sh.
std::string shell_quote(std::string_view s);

// The whole of a file's bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
// Writes bytes as they stand, replacing what the file held.
void write_file(const std::filesystem::path& path, std::string_view bytes);

// A fresh folder in the system's temporary folder, removed with everything in it on destruction
// (permissions a test took away are given back first). A failure to make it fails the test and
// leaves path() empty.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of name in it.
  std::string file(std::string_view name) const;
  // Writes bytes as they stand to name and returns its path.
  std::string write(std::string_view name, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

// How a program ended and what it wrote.
struct ProgramRun {
  // The exit status (127: no such program), or 128 + the signal that ended it; -1 when no
  // process could be made.
  int status = -1;
  std::string out;
  std::string err;
};

struct RunOptions {
  std::filesystem::path dir{};  // the working directory; empty: the test's own
  std::filesystem::path stdin_path = "/dev/null";
  // As user and group 65534 when the tests run as root, so that file modes are honoured.
  bool unprivileged = false;
};

// Runs program (found through PATH when its name has no slash) with args, standard output and
// error captured apart.
ProgramRun run_program(const std::string& program, const std::vector<std::string>& args = {},
                       const RunOptions& options = {});
// Runs command through sh -c, as run_program; a command may redirect or close its descriptors
// itself (exec prog <&- >&-).
ProgramRun run_shell(const std::string& command, const RunOptions& options = {});

}  // namespace sc::test
