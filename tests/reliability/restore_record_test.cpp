// The restore record on its own, in child processes: what each way out writes and how the child
// ends, the leaving bytes before the rendition reset, and a stop and continue noticed.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <functional>
#include <string>
#include <string_view>

#include "console/terminal_restore.h"

namespace sc {
namespace {

constexpr std::string_view kLeave = "\x1b[r";  // a scroll region undone, say
constexpr std::string_view kReset = "\x1b[0m";

// What a child wrote to its pipe, once it has closed it.
std::string read_all(int fd) {
  std::string out;
  std::array<char, 256> buffer;
  for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;)
    out.append(buffer.data(), static_cast<std::size_t>(n));
  return out;
}

struct Child {
  int status = 0;
  std::string written;
};

// Runs body in a child process (no core dump) given a pipe to write to; _exit(0) after it.
Child run_child(const std::function<void(int)>& body) {
  std::array<int, 2> pipe_fds{};
  EXPECT_EQ(pipe(pipe_fds.data()), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    body(pipe_fds[1]);
    _exit(0);
  }
  close(pipe_fds[1]);
  Child child;
  child.written = read_all(pipe_fds[0]);
  close(pipe_fds[0]);
  EXPECT_EQ(waitpid(pid, &child.status, 0), pid);
  return child;
}

struct Ending {
  const char* name;
  int signal;
  bool ignored_before;  // SIG_IGN when the record is made
  int exit_status;      // -1: ended by the signal itself
};

TEST(RestoreRecord, EachSignalWritesTheLeavingBytesThenEnds) {
  const Ending endings[] = {
      {"SIGTERM exits with 128 + the signal", SIGTERM, false, 128 + SIGTERM},
      {"SIGUSR1 is raised again", SIGUSR1, false, -1},
      {"SIGPIPE is raised again", SIGPIPE, false, -1},
      {"SIGRTMIN is raised again", SIGRTMIN, false, -1},
      {"SIGSEGV is raised again", SIGSEGV, false, -1},
      {"an ignored SIGUSR2 stays ignored", SIGUSR2, true, 0},
      {"an ignored SIGHUP stays ignored", SIGHUP, true, 0},
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.name);
    const Child child = run_child([&](int out) {
      if (e.ignored_before) signal(e.signal, SIG_IGN);
      TerminalRestore restore(out);
      if (!restore.set_extra_bytes(kLeave, "")) _exit(100);
      raise(e.signal);
    });
    if (e.exit_status < 0) {
      ASSERT_TRUE(WIFSIGNALED(child.status)) << child.status;
      EXPECT_EQ(WTERMSIG(child.status), e.signal);
    } else {
      ASSERT_TRUE(WIFEXITED(child.status)) << child.status;
      EXPECT_EQ(WEXITSTATUS(child.status), e.exit_status);
    }
    EXPECT_EQ(child.written, e.ignored_before ? "" : std::string(kLeave) + std::string(kReset));
  }
}

TEST(RestoreRecord, ExtraBytesAreKeptWithinTheirRoom) {
  TerminalRestore restore(-1);
  EXPECT_TRUE(restore.set_extra_bytes(kLeave, "\x1b[1;24r"));
  EXPECT_EQ(restore.on_leave(), kLeave);
  EXPECT_EQ(restore.on_return(), "\x1b[1;24r");
  const std::string too_long(TerminalRestore::kLeaveBytes + 1, 'x');
  errno = 0;
  EXPECT_FALSE(restore.set_extra_bytes(too_long, "y"));
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(restore.on_leave(), kLeave);
  EXPECT_EQ(restore.on_return(), "\x1b[1;24r");
  const std::string full(TerminalRestore::kLeaveBytes, 'x');
  EXPECT_TRUE(restore.set_extra_bytes(full, ""));
  EXPECT_EQ(restore.on_leave(), full);
}

// In a process group of its own (not orphaned: the test is in another group of the session) the
// child stops, having written the leaving bytes; continued, it notes the continue once and goes on.
TEST(RestoreRecord, StopsAndNotesTheContinue) {
  std::array<int, 2> pipe_fds{};
  ASSERT_EQ(pipe(pipe_fds.data()), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    setpgid(0, 0);
    TerminalRestore restore(pipe_fds[1]);
    restore.set_extra_bytes(kLeave, "");
    raise(SIGTSTP);
    const bool noted = restore.take_continue();
    const bool once = !restore.take_continue();
    _exit(noted && once ? 0 : 1);
  }
  close(pipe_fds[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
  EXPECT_TRUE(WIFSTOPPED(status)) << status;
  std::array<char, 64> buffer;
  const ssize_t n = read(pipe_fds[0], buffer.data(), buffer.size());
  EXPECT_EQ(std::string_view(buffer.data(), n > 0 ? static_cast<std::size_t>(n) : 0),
            std::string(kLeave) + std::string(kReset));
  ASSERT_EQ(kill(pid, SIGCONT), 0);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(pipe_fds[0]);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace sc
