/*
 * Reads a descriptor to its end in blocks of 65536 bytes; the path version opens the file, reads
 * it the same way and closes it.
 */
#include "checker/file_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace sc {

std::optional<std::string> read_whole(int fd) {
  std::string text;
  std::array<char, 1 << 16> buf;
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n > 0) {
      text.append(buf.data(), static_cast<std::size_t>(n));
    } else if (n == 0) {
      return text;
    } else if (errno != EINTR) {
      // An interrupted read (EINTR) is simply tried again.
      return std::nullopt;
    }
  }
}

std::optional<std::string> read_whole(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> text = read_whole(fd);
  // close may overwrite the errno of a failed read.
  const int err = errno;
  ::close(fd);
  errno = err;
  return text;
}

}  // namespace sc
