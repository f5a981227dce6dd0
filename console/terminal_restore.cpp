#include "console/terminal_restore.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>

namespace sc {
namespace {

constexpr std::array<int, 4> kExitSignals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr std::array<int, 5> kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr char kReset[] = "\x1b[0m";
// Room for the crash handler when the program's own stack is exhausted.
constexpr std::size_t kAltStackSize = 64 * 1024;

struct RestoreState {
  volatile std::sig_atomic_t raw = 0;  // saved holds the modes to put back
  volatile std::sig_atomic_t resized = 0;
  int tty_fd = -1;
  int out_fd = -1;  // -1 when no console is alive
  int winch_write_fd = -1;
  termios saved{};
  std::array<struct sigaction, kExitSignals.size()> old_exit_actions{};
  std::array<struct sigaction, kCrashSignals.size()> old_crash_actions{};
  struct sigaction old_winch_action {};
  stack_t old_alt_stack{};
  bool exit_hook_registered = false;
  char* alt_stack = nullptr;  // made once, kept for the process's life
};
RestoreState state;

void ignore_result(ssize_t) {}

// Async-signal-safe: the modes back and the rendition reset.
void put_back() {
  if (state.raw) tcsetattr(state.tty_fd, TCSANOW, &state.saved);
  state.raw = 0;
  if (state.out_fd >= 0) ignore_result(write(state.out_fd, kReset, sizeof kReset - 1));
}

void on_exit_signal(int sig) {
  put_back();
  _exit(128 + sig);
}

// Runs on the alternate stack. The signal is blocked here; raised again with the default action,
// it takes effect as the handler returns (or the faulting instruction runs again), so the status
// and the core dump are the signal's own.
void on_crash_signal(int sig) {
  const int saved_errno = errno;
  put_back();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
  raise(sig);
  errno = saved_errno;
}

// The self-pipe wakes a waiting poll; the flag tells every other operation.
void on_winch(int) {
  const int saved_errno = errno;
  state.resized = 1;
  if (state.winch_write_fd >= 0) ignore_result(write(state.winch_write_fd, "w", 1));
  errno = saved_errno;
}

// For a program that calls exit() while its console is alive.
void at_exit() {
  if (state.out_fd >= 0) put_back();
}

void install_alt_stack() {
  if (state.alt_stack == nullptr) state.alt_stack = new char[kAltStackSize];
  stack_t stack{};
  stack.ss_sp = state.alt_stack;
  stack.ss_size = kAltStackSize;
  sigaltstack(&stack, &state.old_alt_stack);
}

}  // namespace

TerminalRestore::TerminalRestore(int out_fd) {
  if (pipe2(winch_pipe_, O_NONBLOCK | O_CLOEXEC) != 0) winch_pipe_[0] = winch_pipe_[1] = -1;
  state.out_fd = out_fd;
  state.winch_write_fd = winch_pipe_[1];
  state.resized = 0;

  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = on_exit_signal;
  for (std::size_t i = 0; i < kExitSignals.size(); ++i) {
    sigaction(kExitSignals[i], &action, &state.old_exit_actions[i]);
  }
  install_alt_stack();
  action.sa_handler = on_crash_signal;
  action.sa_flags = SA_ONSTACK;
  for (std::size_t i = 0; i < kCrashSignals.size(); ++i) {
    sigaction(kCrashSignals[i], &action, &state.old_crash_actions[i]);
  }
  action.sa_handler = on_winch;
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, &state.old_winch_action);

  if (!state.exit_hook_registered) state.exit_hook_registered = std::atexit(at_exit) == 0;
}

TerminalRestore::~TerminalRestore() {
  if (state.raw) tcsetattr(state.tty_fd, TCSADRAIN, &state.saved);
  state.raw = 0;
  for (std::size_t i = 0; i < kExitSignals.size(); ++i) {
    sigaction(kExitSignals[i], &state.old_exit_actions[i], nullptr);
  }
  for (std::size_t i = 0; i < kCrashSignals.size(); ++i) {
    sigaction(kCrashSignals[i], &state.old_crash_actions[i], nullptr);
  }
  sigaction(SIGWINCH, &state.old_winch_action, nullptr);
  sigaltstack(&state.old_alt_stack, nullptr);
  state.winch_write_fd = -1;
  state.out_fd = -1;
  for (int& fd : winch_pipe_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

bool TerminalRestore::enter_raw_mode(int tty_fd) {
  termios modes{};
  if (tcgetattr(tty_fd, &modes) != 0) return false;
  state.saved = modes;
  state.tty_fd = tty_fd;
  // 8-bit clean: no stripping, no parity checks or marks, eight data bits.
  modes.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INPCK | INLCR | IGNCR | ICRNL | IXON);
  modes.c_oflag &= ~OPOST;
  modes.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  modes.c_cflag = (modes.c_cflag & ~CSIZE) | CS8;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  // Marked first, so that a signal arriving in between still puts the saved modes back; the
  // fence keeps the saved modes written before the mark that a handler trusts.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  state.raw = 1;
  // TCSANOW, not TCSAFLUSH: keys typed before the start are type-ahead.
  if (tcsetattr(tty_fd, TCSANOW, &modes) != 0) {
    state.raw = 0;
    return false;
  }
  return true;
}

bool TerminalRestore::take_resize() {
  if (!state.resized) return false;
  state.resized = 0;
  if (winch_pipe_[0] >= 0) {
    std::array<char, 64> drain;
    while (read(winch_pipe_[0], drain.data(), drain.size()) > 0) {
    }
  }
  return true;
}

}  // namespace sc
