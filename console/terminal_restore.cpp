#include "console/terminal_restore.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>

namespace sc {
namespace {

// What a signal does to the program.
enum class Way : unsigned char {
  exit,     // the terminal back, then exit with 128 + the signal
  reraise,  // the terminal back, then the signal again with its default action
  crash,    // the same, put in place over any handler there was (a sanitizer's too)
  stop,     // the terminal back, then stopped; raw mode again when continued
  resume,   // raw mode again, noted for the console
  resize,   // noted for the console
};

struct Handled {
  int signal;
  Way way;
};

// Every signal handled. Besides these, SIGRTMIN to SIGRTMAX (known only at run time) reraise.
constexpr Handled kSignals[] = {
    {SIGTERM, Way::exit},      {SIGHUP, Way::exit},     {SIGINT, Way::exit},
    {SIGQUIT, Way::exit},      {SIGSEGV, Way::crash},   {SIGBUS, Way::crash},
    {SIGFPE, Way::crash},      {SIGILL, Way::crash},    {SIGABRT, Way::crash},
    {SIGPIPE, Way::reraise},   {SIGALRM, Way::reraise}, {SIGVTALRM, Way::reraise},
    {SIGPROF, Way::reraise},   {SIGUSR1, Way::reraise}, {SIGUSR2, Way::reraise},
    {SIGXCPU, Way::reraise},   {SIGXFSZ, Way::reraise}, {SIGTRAP, Way::reraise},
    {SIGSYS, Way::reraise},    {SIGPOLL, Way::reraise},
#ifdef SIGPWR
    {SIGPWR, Way::reraise},
#endif
#ifdef SIGSTKFLT
    {SIGSTKFLT, Way::reraise},
#endif
    {SIGTSTP, Way::stop},      {SIGTTIN, Way::stop},    {SIGTTOU, Way::stop},
    {SIGCONT, Way::resume},    {SIGWINCH, Way::resize},
};

std::optional<Way> way_of(int sig) {
  for (const Handled& h : kSignals) {
    if (h.signal == sig) return h.way;
  }
  if (sig >= SIGRTMIN && sig <= SIGRTMAX) return Way::reraise;
  return std::nullopt;
}

constexpr char kReset[] = "\x1b[0m";
// Room for the handlers when the program's own stack is exhausted.
constexpr std::size_t kAltStackSize = 64 * 1024;

struct RestoreState {
  volatile std::sig_atomic_t raw = 0;     // saved holds the modes to put back
  volatile std::sig_atomic_t wanted = 0;  // raw mode to be taken again after a stop
  volatile std::sig_atomic_t resized = 0;
  volatile std::sig_atomic_t continued = 0;
  volatile std::sig_atomic_t leave_size = 0;
  int tty_fd = -1;
  int out_fd = -1;  // -1 when no console is alive
  int wake_write_fd = -1;
  termios saved{};
  std::array<char, TerminalRestore::kLeaveBytes> leave{};
  std::array<struct sigaction, NSIG> old_actions{};
  std::array<bool, NSIG> installed{};
  stack_t old_alt_stack{};
  bool exit_hook_registered = false;
  char* alt_stack = nullptr;  // made once, kept for the process's life
  // Called on every orderly way out by a signal or exit(); never after a crash.
  void (*volatile last_words)(void*) = nullptr;
  void* volatile last_words_context = nullptr;
};
RestoreState state;

void ignore_result(ssize_t) {}

// Async-signal-safe: the modes back, the leaving bytes and the rendition reset, in one write.
void put_back() {
  if (state.raw) tcsetattr(state.tty_fd, TCSANOW, &state.saved);
  state.raw = 0;
  if (state.out_fd < 0) return;
  std::array<char, TerminalRestore::kLeaveBytes + sizeof kReset - 1> bytes;
  const auto n = std::min(static_cast<std::size_t>(state.leave_size), state.leave.size());
  std::copy_n(state.leave.begin(), n, bytes.begin());
  std::copy_n(kReset, sizeof kReset - 1, bytes.begin() + static_cast<std::ptrdiff_t>(n));
  ignore_result(write(state.out_fd, bytes.data(), n + sizeof kReset - 1));
}

// Async-signal-safe: raw mode from the modes tty_fd has now, which are kept to be put back.
bool raw_on(int tty_fd) {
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
  // TCSANOW, not TCSAFLUSH: keys typed before are type-ahead.
  if (tcsetattr(tty_fd, TCSANOW, &modes) != 0) {
    state.raw = 0;
    return false;
  }
  return true;
}

// Async-signal-safe. Only in the foreground: from the background, setting the modes would stop
// the program again (SIGTTOU).
bool raw_again() {
  if (!state.wanted || state.raw) return true;
  if (tcgetpgrp(state.tty_fd) != getpgrp()) return false;
  return raw_on(state.tty_fd);
}

// The flag tells every operation; the self-pipe wakes a waiting poll.
void note(volatile std::sig_atomic_t& flag) {
  flag = 1;
  if (state.wake_write_fd >= 0) ignore_result(write(state.wake_write_fd, "w", 1));
}

void say_last_words() {
  if (auto* words = state.last_words) words(state.last_words_context);
}

void on_exit_signal(int sig) {
  say_last_words();
  put_back();
  _exit(128 + sig);
}

// Async-signal-safe: the terminal back and sig raised again with its default action; it takes
// effect once unblocked. Returns the handler that was in place.
struct sigaction put_back_and_raise(int sig) {
  put_back();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  struct sigaction ours {};
  sigaction(sig, &action, &ours);
  raise(sig);
  return ours;
}

// Runs on the alternate stack with every signal blocked. The signal raised again takes effect as
// the handler returns (or the faulting instruction runs again), so the status and the core dump
// are the signal's own.
void on_fatal_signal(int sig) {
  const int saved_errno = errno;
  put_back_and_raise(sig);
  errno = saved_errno;
}

// A signal that ends the program without a fault in it: the last words are said first.
void on_ending_signal(int sig) {
  const int saved_errno = errno;
  say_last_words();
  put_back_and_raise(sig);
  errno = saved_errno;
}

// The default stop, let through for a moment; the process stops inside the unblocking, unless
// its process group is orphaned, where the kernel discards the stop. Either way the program goes
// on from here: raw mode again at once when in the foreground.
void on_stop_signal(int sig) {
  const int saved_errno = errno;
  const struct sigaction ours = put_back_and_raise(sig);
  sigset_t just{};
  sigemptyset(&just);
  sigaddset(&just, sig);
  sigprocmask(SIG_UNBLOCK, &just, nullptr);
  sigprocmask(SIG_BLOCK, &just, nullptr);
  sigaction(sig, &ours, nullptr);
  raw_again();
  note(state.continued);
  errno = saved_errno;
}

void on_continue(int) {
  const int saved_errno = errno;
  raw_again();
  note(state.continued);
  errno = saved_errno;
}

void on_winch(int) {
  const int saved_errno = errno;
  note(state.resized);
  errno = saved_errno;
}

// For a program that calls exit() while its console is alive.
void at_exit() {
  say_last_words();
  if (state.out_fd >= 0) put_back();
}

void install_alt_stack() {
  if (state.alt_stack == nullptr) state.alt_stack = new char[kAltStackSize];
  stack_t stack{};
  stack.ss_sp = state.alt_stack;
  stack.ss_size = kAltStackSize;
  sigaltstack(&stack, &state.old_alt_stack);
}

// The handler for way; SA_RESTART for the signals the program lives through.
struct sigaction action_for(Way way) {
  struct sigaction action {};
  sigfillset(&action.sa_mask);
  action.sa_flags = SA_ONSTACK;
  switch (way) {
    case Way::exit:
      action.sa_handler = on_exit_signal;
      break;
    case Way::reraise:
      action.sa_handler = on_ending_signal;
      break;
    case Way::crash:
      action.sa_handler = on_fatal_signal;
      break;
    case Way::stop:
      action.sa_handler = on_stop_signal;
      action.sa_flags |= SA_RESTART;
      break;
    case Way::resume:
      action.sa_handler = on_continue;
      action.sa_flags |= SA_RESTART;
      break;
    case Way::resize:
      action.sa_handler = on_winch;
      action.sa_flags |= SA_RESTART;
      break;
  }
  return action;
}

// A disposition someone chose (ignored, as under nohup, or a profiler's handler) stays, except
// where the terminal must come back whatever was there.
bool keeps_old(Way way, const struct sigaction& old) {
  if (way == Way::crash || way == Way::resume || way == Way::resize) return false;
  return (old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL;
}

// True once after the flag was noted; empties the self-pipe then.
bool take(volatile std::sig_atomic_t& flag, int read_fd) {
  if (!flag) return false;
  flag = 0;
  if (read_fd >= 0) {
    std::array<char, 64> drain;
    while (read(read_fd, drain.data(), drain.size()) > 0) {
    }
  }
  return true;
}

}  // namespace

TerminalRestore::TerminalRestore(int out_fd) {
  if (pipe2(wake_pipe_, O_NONBLOCK | O_CLOEXEC) != 0) wake_pipe_[0] = wake_pipe_[1] = -1;
  state.out_fd = out_fd;
  state.wake_write_fd = wake_pipe_[1];
  state.resized = 0;
  state.continued = 0;
  state.leave_size = 0;

  install_alt_stack();
  for (int sig = 1; sig < NSIG; ++sig) {
    const std::optional<Way> way = way_of(sig);
    if (!way) continue;
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0 || keeps_old(*way, old)) continue;
    const struct sigaction action = action_for(*way);
    state.installed[sig] = sigaction(sig, &action, &state.old_actions[sig]) == 0;
  }

  if (!state.exit_hook_registered) state.exit_hook_registered = std::atexit(at_exit) == 0;
}

TerminalRestore::~TerminalRestore() {
  state.wanted = 0;
  if (state.raw) tcsetattr(state.tty_fd, TCSADRAIN, &state.saved);
  state.raw = 0;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (state.installed[sig]) sigaction(sig, &state.old_actions[sig], nullptr);
    state.installed[sig] = false;
  }
  sigaltstack(&state.old_alt_stack, nullptr);
  state.wake_write_fd = -1;
  state.out_fd = -1;
  state.leave_size = 0;
  for (int& fd : wake_pipe_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

bool TerminalRestore::enter_raw_mode(int tty_fd) {
  if (!raw_on(tty_fd)) return false;
  state.wanted = 1;
  return true;
}

bool TerminalRestore::resume() {
  // Blocked, so that a handler doing the same cannot interleave with it.
  sigset_t all{};
  sigset_t old{};
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  const bool raw = raw_again();
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return raw;
}

bool TerminalRestore::take_resize() {
  return take(state.resized, wake_pipe_[0]);
}

bool TerminalRestore::take_continue() {
  return take(state.continued, wake_pipe_[0]);
}

void TerminalRestore::set_last_words(void (*words)(void*), void* context) {
  state.last_words = nullptr;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  state.last_words_context = context;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  state.last_words = words;
  if (!state.exit_hook_registered) state.exit_hook_registered = std::atexit(at_exit) == 0;
}

bool TerminalRestore::set_extra_bytes(std::string_view on_leave, std::string_view on_return) {
  if (on_leave.size() > state.leave.size()) {
    errno = EINVAL;
    return false;
  }
  // A signal meanwhile sends none of the leaving bytes, never half of them.
  state.leave_size = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::copy(on_leave.begin(), on_leave.end(), state.leave.begin());
  std::atomic_signal_fence(std::memory_order_seq_cst);
  state.leave_size = static_cast<std::sig_atomic_t>(on_leave.size());
  on_return_ = on_return;
  return true;
}

std::string_view TerminalRestore::on_leave() const {
  return {state.leave.data(), static_cast<std::size_t>(state.leave_size)};
}

}  // namespace sc
