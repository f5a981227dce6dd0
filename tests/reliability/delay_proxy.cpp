// A slow link for the end-to-end tests: runs a program on a pseudo-terminal of its own and sits
// between it and the real terminal, passing the program's output on at once and the terminal's
// input (keys and replies alike) only delay_ms after it came. The bytes of keys_file were typed
// before the program started: they are waiting for it as soon as it has put its terminal in raw
// mode.
//
//   delay_proxy DELAY_MS KEYS_FILE PROGRAM [ARG...]
//
// Ends with the program's status (128 + the signal when a signal ended it).

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::int64_t now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

struct Byte {
  std::int64_t due_ms;
  char c;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: delay_proxy DELAY_MS KEYS_FILE PROGRAM [ARG...]\n");
    return 2;
  }
  const std::int64_t delay = std::atoll(argv[1]);
  std::ifstream keys_file(argv[2], std::ios::binary);
  const std::string keys((std::istreambuf_iterator<char>(keys_file)), {});

  termios saved{};
  const bool tty = tcgetattr(0, &saved) == 0;
  if (tty) {
    termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(0, TCSANOW, &raw);
  }
  winsize ws{};
  ioctl(0, TIOCGWINSZ, &ws);
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, ws.ws_col > 0 ? &ws : nullptr);
  if (pid < 0) return 2;
  if (pid == 0) {
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  // Typed before the start: in the program's input already, once it has turned echo off (the
  // line discipline would echo them otherwise).
  for (const std::int64_t give_up = now_ms() + 10000; now_ms() < give_up;) {
    termios modes{};
    if (tcgetattr(master, &modes) == 0 && (modes.c_lflag & ECHO) == 0) break;
    usleep(1000);
  }
  write_all(master, keys.data(), keys.size());

  std::deque<Byte> queue;
  char buffer[4096];
  bool input_open = true;
  for (;;) {
    int timeout = -1;
    if (!queue.empty())
      timeout = static_cast<int>(std::max<std::int64_t>(0, queue.front().due_ms - now_ms()));
    pollfd fds[2] = {{master, POLLIN, 0}, {0, static_cast<short>(input_open ? POLLIN : 0), 0}};
    poll(fds, 2, timeout);
    if (fds[0].revents != 0) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0 && errno != EINTR) break;  // the program has gone
      if (n > 0) write_all(1, buffer, static_cast<std::size_t>(n));
    }
    if (fds[1].revents != 0) {
      const ssize_t n = read(0, buffer, sizeof buffer);
      if (n <= 0) input_open = false;
      for (ssize_t i = 0; i < n; ++i)
        queue.push_back({now_ms() + delay, buffer[i]});
    }
    std::string due;
    while (!queue.empty() && queue.front().due_ms <= now_ms()) {
      due += queue.front().c;
      queue.pop_front();
    }
    write_all(master, due.data(), due.size());
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (tty) tcsetattr(0, TCSADRAIN, &saved);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
