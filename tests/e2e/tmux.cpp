/*
 * Drives a private tmux server through its command line and turns what it prints into cells,
 * cursor positions and exit statuses. Tmux::run is the one way to the server: start() creates the
 * session "e2e" that the other calls name as their target, so it has to come first. Screen
 * contents go from capture-pane through parse_capture, which uses next_char for characters and
 * apply_sgr for colours, to row_text and fg. Nothing is pushed from the pane, so waiting means
 * asking again through wait_for until a condition holds.
 */
#include "tests/e2e/tmux.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace sc::e2e {
namespace {

// Decodes one UTF-8 character; invalid bytes count as one U+FFFD each.
char32_t next_char(std::string_view& s) {
  // s must not be empty. The bytes 0xD0 0xBA give length 2, then 0x10 << 6 | 0x3A = 0x43A.
  const auto b0 = static_cast<unsigned char>(s[0]);
  std::size_t len = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : 4;
  // Length 0 marks an invalid character: here a sequence cut short by the end of s, or a
  // continuation byte with no lead byte.
  if (len > s.size() || (b0 >= 0x80 && b0 < 0xC0)) len = 0;
  char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // Setting len to 0 also ends the loop.
    if ((b & 0xC0) != 0x80) len = 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (len == 0) {
    // Only the first byte is dropped, so decoding resumes at the very next one and a good
    // character after a broken sequence is kept.
    s.remove_prefix(1);
    return U'\uFFFD';
  }
  s.remove_prefix(len);
  return cp;
}

// Applies one SGR parameter list to cell.
void apply_sgr(std::string_view params, PaneCell& cell) {
  // An empty parameter counts as 0: "1;;31" gives 1, 0, 31. The loop runs once even for an empty
  // list, so a bare ESC [ m becomes a single 0 and resets the cell.
  std::vector<int> p;
  std::size_t i = 0;
  while (i <= params.size()) {
    const std::size_t end = std::min(params.find_first_of(";:", i), params.size());
    p.push_back(end == i ? 0 : std::atoi(std::string(params.substr(i, end - i)).c_str()));
    i = end + 1;
  }
  for (std::size_t k = 0; k < p.size(); ++k) {
    const int n = p[k];
    if (n == 0) {
      cell.fg = cell.bg = -1;
      cell.blink = false;
    } else if (n == 5 || n == 6) {
      cell.blink = true;
    } else if (n == 25) {
      cell.blink = false;
    } else if (n >= 30 && n <= 37) {
      cell.fg = n - 30;
    } else if (n == 39) {
      cell.fg = -1;
    } else if (n >= 40 && n <= 47) {
      cell.bg = n - 40;
    } else if (n == 49) {
      cell.bg = -1;
    } else if (n >= 90 && n <= 97) {
      cell.fg = n - 90 + 8;
    } else if (n >= 100 && n <= 107) {
      cell.bg = n - 100 + 8;
    } else if ((n == 38 || n == 48) && k + 2 < p.size() && p[k + 1] == 5) {
      (n == 38 ? cell.fg : cell.bg) = p[k + 2];
      // The operands are stepped over so that they are not taken for codes of their own: in
      // 38;5;31 the 31 is a palette number, not red.
      k += 2;
    } else if ((n == 38 || n == 48) && k + 4 < p.size() && p[k + 1] == 2) {
      (n == 38 ? cell.fg : cell.bg) = 0x1000000 | (p[k + 2] << 16) | (p[k + 3] << 8) | p[k + 4];
      // The bit above the 24 colour bits keeps direct colours apart from palette numbers:
      // 38;2;0;0;1 is stored as 0x1000001, not 1.
      k += 4;
    }
  }
}

// Numbers the Tmux objects of this process, so that several alive at once get different servers.
std::atomic<int> servers{0};

}  // namespace

std::filesystem::path program(std::string_view name) {
  return std::filesystem::path(SC_BIN_DIR) / name;
}

std::filesystem::path sample_dir() {
  return SC_SAMPLE_DIR;
}

void copy_sample(const std::filesystem::path& dir) {
  // copy_file throws if the target exists, so a directory can be filled only once.
  for (const char* name : {"dict.dat", "spec.dat"})
    std::filesystem::copy_file(sample_dir() / name, dir / name);
}

std::vector<std::vector<PaneCell>> parse_capture(std::string_view text, int width, int height) {
  std::vector<std::vector<PaneCell>> rows;
  // tmux carries the rendition over from one row to the next.
  PaneCell pen;
  while (!text.empty() && static_cast<int>(rows.size()) < height) {
    std::size_t eol = text.find('\n');
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = text.substr(0, eol);
    // The last line may lack its newline; the minimum keeps the removal within text.
    text.remove_prefix(std::min(eol + 1, text.size()));
    std::vector<PaneCell> row;
    while (!line.empty()) {
      if (line[0] == '\x1b') {
        std::size_t end = 1;
        if (line.size() > 1 && line[1] == '[') {
          end = 2;
          // Parameters run up to a final byte in 0x40-0x7E. Only sequences ending in 'm' change
          // the pen; others are skipped, as is one cut off by the end of the line.
          while (end < line.size() && !(line[end] >= 0x40 && line[end] <= 0x7E))
            ++end;
          if (end < line.size() && line[end] == 'm') apply_sgr(line.substr(2, end - 2), pen);
          ++end;
        } else if (line.size() > 1) {
          end = 2;
        }
        line.remove_prefix(std::min(end, line.size()));
        continue;
      }
      PaneCell cell = pen;
      cell.ch = next_char(line);
      row.push_back(cell);
    }
    // Short rows are filled with default cells and long ones cut, so that callers can index any
    // column up to width.
    row.resize(static_cast<std::size_t>(width));
    rows.push_back(std::move(row));
  }
  rows.resize(static_cast<std::size_t>(height),
              std::vector<PaneCell>(static_cast<std::size_t>(width)));
  return rows;
}

Tmux::Tmux() {
  // The name joins the process id, the object's number and the last six characters of the folder's
  // name, which must be at least that long or substr throws.
  if (dir_.path().empty()) throw std::runtime_error("no temporary folder");
  const std::string unique = dir_.path().filename().string();
  server_ = "sc-e2e-" + std::to_string(getpid()) + "-" + std::to_string(servers++) + "-" +
            unique.substr(unique.size() - 6);
}

Tmux::~Tmux() {
  std::error_code ignored;
  // The server is killed here, before the member dir_ is destroyed. It may already be gone, so a
  // failing kill-server is not reported.
  if (started_) {
    run({"kill-server"}, false);
    // tmux leaves its socket behind.
    if (!socket_.empty()) std::filesystem::remove(socket_, ignored);
  }
}

void Tmux::start(int width, int height, const std::string& command) {
  // remain-on-exit is set in the same tmux call and before new-session, so that even a command
  // that ends at once leaves its pane to be read.
  run({"start-server", ";", "set-option", "-g", "remain-on-exit", "on", ";", "new-session", "-d",
       "-s", "e2e", "-x", std::to_string(width), "-y", std::to_string(height), "-c", dir().string(),
       command});
  started_ = true;
  socket_ = format("#{socket_path}");
}

std::string Tmux::run(const std::vector<std::string>& args, bool check) {
  // -L gives the server a socket of its own, -f /dev/null keeps the user's configuration out and
  // -u makes tmux use UTF-8.
  std::vector<std::string> all = {"-L", server_, "-f", "/dev/null", "-u"};
  all.insert(all.end(), args.begin(), args.end());
  const test::ProgramRun tmux = test::run_program("tmux", all);
  if (check && tmux.status != 0) {
    ADD_FAILURE() << "tmux " << (args.empty() ? "" : args[0]) << " failed with status "
                  << tmux.status << ": " << tmux.err;
  }
  return tmux.out;
}

std::string Tmux::format(const std::string& f) {
  std::string out = run({"display-message", "-p", "-t", "e2e", f});
  while (!out.empty() && out.back() == '\n')
    out.pop_back();
  return out;
}

void Tmux::send_text(std::string_view text) {
  // With -l the text is typed literally; otherwise a text such as "Enter" would press the key.
  run({"send-keys", "-t", "e2e", "-l", std::string(text)});
}

void Tmux::send_keys(const std::vector<std::string>& names) {
  std::vector<std::string> args = {"send-keys", "-t", "e2e"};
  args.insert(args.end(), names.begin(), names.end());
  run(args);
}

void Tmux::resize(int width, int height) {
  run({"resize-window", "-t", "e2e", "-x", std::to_string(width), "-y", std::to_string(height)});
}

std::vector<std::string> Tmux::lines() {
  std::vector<std::string> rows;
  std::istringstream in(run({"capture-pane", "-p", "-t", "e2e"}));
  for (std::string line; std::getline(in, line);) {
    // For a row of blanks find_last_not_of returns npos, and npos + 1 is 0, so the whole line is
    // erased.
    line.erase(line.find_last_not_of(' ') + 1);
    rows.push_back(line);
  }
  return rows;
}

std::vector<std::vector<PaneCell>> Tmux::cells() {
  // -e keeps the colours and -N the trailing blanks. Each call runs tmux three times, so take one
  // copy when several cells must belong to the same moment.
  return parse_capture(run({"capture-pane", "-p", "-e", "-N", "-t", "e2e"}), width(), height());
}

std::pair<int, int> Tmux::cursor() {
  // tmux counts from 0. If it prints nothing, x and y stay -1 and the result is {0, 0}, which
  // matches no real position.
  std::istringstream in(format("#{cursor_x} #{cursor_y}"));
  int x = -1;
  int y = -1;
  in >> x >> y;
  return {x + 1, y + 1};
}

int Tmux::width() {
  return std::atoi(format("#{pane_width}").c_str());
}

int Tmux::height() {
  return std::atoi(format("#{pane_height}").c_str());
}

std::optional<int> Tmux::exit_status() {
  // The status comes last because it can be empty: "1 4321 3" gives 3, while "1 4321 " still
  // yields the pid needed below.
  std::istringstream in(format("#{pane_dead} #{pid} #{pane_dead_status}"));
  int dead = 0;
  int server_pid = 0;
  int status = -1;
  in >> dead >> server_pid;
  if (dead != 1) return std::nullopt;
  if (!(in >> status)) {
    // The pane's terminal is closed but tmux has no exit status: it can miss the SIGCHLD (while
    // libutempter records the closed terminal, its own handler is in place) and then never
    // reaps the pane's process. Another SIGCHLD makes it look again.
    if (server_pid > 0) kill(server_pid, SIGCHLD);
    return std::nullopt;
  }
  return status;
}

std::string Tmux::screen_dump() {
  std::string out;
  for (const auto& line : lines())
    out += "|" + line + "\n";
  return out;
}

bool Tmux::wait_for(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The condition is tested before the clock, so it is tried at least once even with a zero
    // timeout.
    if (cond()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
}

bool Tmux::wait_for_text(std::string_view text, std::chrono::milliseconds timeout) {
  return wait_for(
      [&] {
        for (const auto& line : lines()) {
          if (line.find(text) != std::string::npos) return true;
        }
        return false;
      },
      timeout);
}

bool Tmux::wait_for_cursor(int x, int y, std::chrono::milliseconds timeout) {
  return wait_for([&] { return cursor() == std::pair{x, y}; }, timeout);
}

std::optional<int> Tmux::wait_exit(std::chrono::milliseconds timeout) {
  std::optional<int> status;
  // Polling also completes the SIGCHLD retry in exit_status: one poll sends the signal and a later
  // one can read the status. On timeout the result is nullopt.
  wait_for([&] { return (status = exit_status()).has_value(); }, timeout);
  return status;
}

namespace {

// The first process under root (itself included) whose first argument is path, or 0.
int find_process(int root, const std::string& path) {
  // Walks the process tree depth first, taking the child listed last first. A process that ends
  // meanwhile reads as an empty name without children and is passed over.
  std::vector<int> todo = {root};
  while (!todo.empty()) {
    const int pid = todo.back();
    todo.pop_back();
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
    std::string argv0;
    std::getline(cmdline, argv0, '\0');
    if (argv0 == path) return pid;
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                           "/children");
    for (int child = 0; children >> child;)
      todo.push_back(child);
  }
  return 0;
}

}  // namespace

int program_pid(Tmux& tmux, const std::string& path) {
  // stoi throws if tmux prints no number, so the session must be running.
  const int shell = std::stoi(tmux.run({"display-message", "-p", "-t", "e2e", "#{pane_pid}"}));
  int pid = 0;
  Tmux::wait_for([&] { return (pid = find_process(shell, path)) != 0; });
  return pid;
}

void start_checker(Tmux& t, const std::string& name) {
  copy_sample(t.dir());
  t.start(80, 25, shell_quote(program(name).string()));
  // A failed ASSERT returns only from this function; the calling test goes on unless it checks for
  // a fatal failure.
  ASSERT_TRUE(t.wait_for_cursor(1, 3)) << t.screen_dump();
}

std::u32string utf32(std::string_view utf8) {
  std::u32string out;
  // Ends on any input, since next_char removes at least one byte each time.
  while (!utf8.empty())
    out += next_char(utf8);
  return out;
}

std::string in_koi8r_terminal(const std::string& command) {
  // The same settings go before both locale and luit, so "charmap" reports the locale the program
  // gets. The shell expands $PWD when it runs the line. command is appended unquoted, so only its
  // part up to a ';' or '&&' would run under luit.
  const std::string env = "env -u LC_ALL LOCPATH=\"$PWD/locale\" LC_CTYPE=ru_RU.KOI8-R ";
  return "mkdir -p locale; localedef -i ru_RU -f KOI8-R locale/ru_RU.KOI8-R; " + env +
         "locale charmap > charmap; " + env + "luit -encoding KOI8-R -- " + command;
}

std::u32string row_text(const std::vector<std::vector<PaneCell>>& cells, int y) {
  std::u32string s;
  // at() throws for a row outside the capture instead of reading past it.
  for (const PaneCell& c : cells.at(static_cast<std::size_t>(y - 1)))
    s += c.ch;
  return s;
}

int fg(const std::vector<std::vector<PaneCell>>& cells, int x, int y) {
  return cells.at(static_cast<std::size_t>(y - 1)).at(static_cast<std::size_t>(x - 1)).fg;
}

}  // namespace sc::e2e
