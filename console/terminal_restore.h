// The terminal put back on every way out. A signal handler cannot reach the console object, so
// what it needs (the saved modes, the descriptors) is one record for the whole process: one
// console at a time.
#pragma once

namespace sc {

class TerminalRestore {
 public:
  // Installs the handlers: SIGTERM, SIGHUP, SIGINT and SIGQUIT put the terminal back and end the
  // program with 128 + the signal; SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT put it back on an
  // alternate stack (a stack overflow included) and are raised again with their default action;
  // exit() puts it back too. SIGWINCH is noted and wakes wait_fd(). out_fd gets the rendition
  // reset.
  explicit TerminalRestore(int out_fd);
  // The modes back (after output already written has drained) and the old handlers.
  ~TerminalRestore();
  TerminalRestore(const TerminalRestore&) = delete;
  TerminalRestore& operator=(const TerminalRestore&) = delete;

  // Raw mode on tty_fd, 8-bit clean, the old modes kept for every way out; false when tty_fd's
  // modes cannot be read or set.
  bool enter_raw_mode(int tty_fd);
  // Readable after a SIGWINCH; -1 when there is no self-pipe.
  int wait_fd() const { return winch_pipe_[0]; }
  // True once after one or more SIGWINCH.
  bool take_resize();

 private:
  int winch_pipe_[2] = {-1, -1};
};

}  // namespace sc
