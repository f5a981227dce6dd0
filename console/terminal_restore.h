// The terminal put back on every way out, and taken again after a stop. A signal handler cannot
// reach the console object, so what it needs (the saved modes, the descriptors, the bytes to send)
// is one record for the whole process: one console at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sc {

class TerminalRestore {
 public:
  // Installs the handlers of the table in terminal_restore.cpp. Each signal whose default action
  // ends the process puts the terminal back first, on an alternate stack (a stack overflow
  // included): SIGTERM, SIGHUP, SIGINT and SIGQUIT then end the program with 128 + the signal,
  // every other one is raised again with its default action, so the status and any core dump
  // are its own. SIGTSTP, SIGTTIN and SIGTTOU put the terminal back and stop; SIGCONT (or a stop
  // the kernel discards, in an orphaned process group) puts raw mode back when the program is in
  // the terminal's foreground and is noted for take_continue(). exit() puts the terminal back
  // too. SIGWINCH is noted for take_resize(). Both wake wait_fd(). A signal ignored or handled by
  // someone else when the console starts is left so, except the crash signals. out_fd gets the
  // leaving bytes and the rendition reset.
  explicit TerminalRestore(int out_fd);
  // The modes back (after output already written has drained) and the old handlers.
  ~TerminalRestore();
  TerminalRestore(const TerminalRestore&) = delete;
  TerminalRestore& operator=(const TerminalRestore&) = delete;

  // Raw mode on tty_fd, 8-bit clean, the old modes kept for every way out; false, with errno set,
  // when tty_fd's modes cannot be read or set.
  bool enter_raw_mode(int tty_fd);
  // Raw mode back after a stop, from the modes the terminal has now, if the program is in the
  // terminal's foreground; true when raw mode is on (or was never entered).
  bool resume();
  // Readable after a SIGWINCH or a continue; -1 when there is no self-pipe.
  int wait_fd() const { return wake_pipe_[0]; }
  // True once after one or more SIGWINCH.
  bool take_resize();
  // True once after one or more continues (or discarded stops).
  bool take_continue();

  // Set-up that outlives one operation (a scroll region, say): on_leave is written on every way
  // out and at every stop, before the rendition reset; on_return is for the console to send
  // again when the program continues (on_return()). False, errno EINVAL and nothing kept, when
  // on_leave is longer than kLeaveBytes. Safe against a signal arriving meanwhile.
  static constexpr std::size_t kLeaveBytes = 64;
  bool set_extra_bytes(std::string_view on_leave, std::string_view on_return);
  std::string_view on_leave() const;
  std::string_view on_return() const { return on_return_; }

  // words(context), async-signal-safe, runs on every orderly way out by a signal (an ending
  // signal or one raised again, not a crash) and at exit(), before the terminal is put back;
  // nullptr for none. For the whole process, like the rest of the record.
  static void set_last_words(void (*words)(void*), void* context);

 private:
  int wake_pipe_[2] = {-1, -1};
  std::string on_return_;
};

}  // namespace sc
