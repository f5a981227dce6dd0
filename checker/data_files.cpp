#include "checker/data_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>

namespace sc {

namespace {

// Any answer but "no such entry" counts as holding it: a name that cannot even be looked at
// (say, in a folder without search permission) must fail when opened, not be skipped.
bool holds(const char* name) {
  struct stat st {};
  return lstat(name, &st) == 0 || errno != ENOENT;
}

}  // namespace

std::string installed_data_dir() {
  std::array<char, 4096> buf{};
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return "";
  const std::filesystem::path exe(std::string(buf.data(), static_cast<std::size_t>(n)));
  return (exe.parent_path().parent_path() / "share" / "spellcheck").string();
}

DataFiles find_data_files() {
  DataFiles files{
      .dict = "dict.dat", .affixes = "spec.dat", .installed = false, .installed_dir = ""};
  if (holds("dict.dat") || holds("spec.dat")) return files;
  files.installed = true;
  files.installed_dir = installed_data_dir();
  // Without the program's folder the paths stay empty, and opening them fails.
  files.dict = files.installed_dir.empty() ? "" : files.installed_dir + "/dict.dat";
  files.affixes = files.installed_dir.empty() ? "" : files.installed_dir + "/spec.dat";
  return files;
}

}  // namespace sc
