#include "tests/checker/checker_fixture.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "console/cp866.h"
#include "tests/shell.h"

namespace sc::test {

std::string cp866(std::string_view utf8) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= utf8.size(); ++i) {
    if (i == utf8.size() || static_cast<unsigned char>(utf8[i]) < 0x20) {
      out += cp866_from_utf8(utf8.substr(start, i - start));
      if (i < utf8.size()) out += utf8[i];
      start = i + 1;
    }
  }
  return out;
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "checker-test-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken every permission away; give them back so the tree can go.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ec)) {
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

void TempDir::write(std::string_view name, std::string_view bytes) const {
  std::ofstream out(file(name), std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

DataDir::DataDir(std::string_view dict_utf8, std::string_view spec_utf8) {
  dir_.write("dict.dat", cp866(dict_utf8));
  dir_.write("spec.dat", cp866(spec_utf8));
}

CheckerState DataDir::open() const {
  std::optional<TokenFile> fd = TokenFile::open(dir_.file("dict.dat").c_str());
  std::optional<TokenFile> fs = TokenFile::open(dir_.file("spec.dat").c_str());
  if (!fd || !fs) {
    ADD_FAILURE() << "cannot open the data files in " << path();
    std::abort();
  }
  return CheckerState{.fd = std::move(*fd), .fs = std::move(*fs)};
}

std::string dump_screen(VirtualConsole& con) {
  std::ostringstream out;
  for (int y = 1; y <= con.height(); ++y) {
    const std::string row = con.row(y);
    if (row.empty()) continue;
    out << y << ": [" << utf8_from_cp866(row) << "] ";
    for (int x = 1; x <= static_cast<int>(row.size()); ++x) {
      const Attr a = con.cell(x, y).attr;
      out << (a.fg == 4 ? 'r' : a.fg == 7 ? 'g' : a.fg == Attr::kDefault ? 'd' : '?');
    }
    out << "\n";
  }
  out << "cursor (" << con.wherex() << ", " << con.wherey() << ")\n";
  return out.str();
}

void expect_screen(VirtualConsole& con, const std::vector<Row>& rows) {
  for (int y = 1; y <= con.height(); ++y) {
    const Row* want = nullptr;
    for (const Row& r : rows) {
      if (r.y == y) want = &r;
    }
    const std::string got = con.row(y);
    if (want == nullptr) {
      EXPECT_EQ(got, "") << "row " << y << "\n" << dump_screen(con);
      continue;
    }
    EXPECT_EQ(got, cp866(want->text)) << "row " << y << "\n" << dump_screen(con);
    for (std::size_t i = 0; i < want->colours.size(); ++i) {
      const int x = static_cast<int>(i) + 1;
      const Attr a = con.cell(x, y).attr;
      const char c = want->colours[i];
      if (c == '.') continue;
      const unsigned char fg = c == 'r' ? 4 : c == 'g' ? 7 : Attr::kDefault;
      EXPECT_EQ(a.fg, fg) << "colour of (" << x << ", " << y << ")\n" << dump_screen(con);
      EXPECT_EQ(a.bg, Attr::kDefault) << "background of (" << x << ", " << y << ")";
      EXPECT_FALSE(a.blink) << "blink at (" << x << ", " << y << ")";
    }
  }
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

namespace {}  // namespace

ProgramRun run_program(const std::string& binary, const std::string& dir,
                       const std::string& stdin_path, bool as_unprivileged,
                       const std::vector<std::string>& args) {
  TempDir capture;
  const std::string out_path = capture.file("out");
  const std::string err_path = capture.file("err");
  // Made before the fork: the child only calls what is safe there.
  std::vector<char*> argv{const_cast<char*>(binary.c_str())};
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = ::open(stdin_path.c_str(), O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || out < 0 || err < 0) _exit(125);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (chdir(dir.c_str()) != 0) _exit(125);
    // Opened while still privileged: the build tree may lie below folders the unprivileged user
    // cannot enter.
    const int exe = ::open(binary.c_str(), O_RDONLY | O_CLOEXEC);
    if (exe < 0) _exit(126);
    if (as_unprivileged && geteuid() == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(125);
    }
    fexecve(exe, argv.data(), environ);
    _exit(126);
  }
  ProgramRun run;
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = read_file(out_path);
  run.err = read_file(err_path);
  return run;
}

std::string filled(std::string text,
                   const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [key, value] : values) {
    for (std::size_t at; (at = text.find(key)) != std::string::npos;)
      text.replace(at, key.size(), value);
  }
  return text;
}

std::string shell_quoted(std::string_view s) {
  return sc::testing::shell_quote(s);
}

ProgramRun run_shell(const std::string& dir, const std::string& command) {
  TempDir capture;
  const std::string line = "(cd " + shell_quoted(dir) + " && " + command + ") </dev/null >" +
                           shell_quoted(capture.file("out")) + " 2>" +
                           shell_quoted(capture.file("err"));
  ProgramRun run;
  const int status = std::system(line.c_str());
  if (status == -1) return run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = read_file(capture.file("out"));
  run.err = read_file(capture.file("err"));
  return run;
}

RussianLocales::RussianLocales() {
  const std::string d = shell_quoted(dir_.path());
  made_ = std::system(("localedef -i ru_RU -f UTF-8 " + d + "/ru_RU.UTF-8 2>/dev/null && " +
                       "localedef -i ru_RU -f KOI8-R " + d + "/ru_RU.KOI8-R 2>/dev/null")
                          .c_str()) == 0;
}

std::string RussianLocales::env(std::string_view settings) const {
  return "env -u LC_ALL -u LC_MESSAGES -u LC_CTYPE -u LANG -u LANGUAGE LOCPATH=" +
         shell_quoted(dir_.path()) + " " + std::string(settings) + " ";
}

std::string RussianLocales::system_error(int err, const char* locale) const {
  // In a child that ends with _exit: the C library keeps memory of a locale it loads from
  // LOCPATH that the leak checker would report at the test's exit.
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    setenv("LOCPATH", dir_.path().c_str(), 1);
    const locale_t loc = newlocale(LC_ALL_MASK, locale, locale_t{});
    const std::string text =
        loc != locale_t{} ? strerror_l(err, loc) : "no locale " + std::string(locale);
    [[maybe_unused]] const ssize_t n = write(out[1], text.data(), text.size());
    _exit(0);
  }
  close(out[1]);
  std::string text;
  char buf[256];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return text;
}

}  // namespace sc::test
