// A token file whose descriptor is read from memory, with no system call: for the targets linked
// with -Wl,--wrap=read,--wrap=lseek, where read() and lseek() on the descriptors of the (at most
// kMaxFiles) live memory files are served here and every other descriptor goes on to the real
// calls. Include it from one source file of
// such a target only: it defines the wrappers.
//
// It reads either as a regular file (every read gives all it asks for, rewinding works) or as a
// stream that cannot be rewound, whose reads come in lengths drawn from a seed and are now and then
// interrupted (EINTR) or fail (EIO), as a pipe or socket can.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "analysis/token_file.h"
#include "tests/fuzz/support.h"

extern "C" ssize_t __real_read(int fd, void* buf, std::size_t n);
extern "C" off_t __real_lseek(int fd, off_t offset, int whence);

namespace sc::fuzz {

class MemoryStreamFile {
 public:
  // As many as one target reads at once (the checker: "dict.dat" and "spec.dat").
  static constexpr std::size_t kMaxFiles = 2;

  // The descriptor's number is /dev/null's, held open so that no other file gets it; it is never
  // read. The wrappers find the live files through active().
  MemoryStreamFile() : fd_(open_null()), file_(fd_) {
    auto free = std::find(active().begin(), active().end(), nullptr);
    if (free == active().end()) fail("more memory files than kMaxFiles");
    *free = this;
  }
  MemoryStreamFile(const MemoryStreamFile&) = delete;
  MemoryStreamFile& operator=(const MemoryStreamFile&) = delete;
  ~MemoryStreamFile() {
    std::replace(active().begin(), active().end(), this, static_cast<MemoryStreamFile*>(nullptr));
  }

  // The reader at the start of bytes read as a regular file; bytes must outlive the reads.
  TokenFile& load_file(std::string_view bytes) {
    serve_file(bytes);
    if (!file_.rewind()) fail("rewind of a memory file");
    return file_;
  }

  // For a caller whose state holds the reader by value (the checker's): the reader, handed
  // over; it closes the descriptor, which is still served from here.
  TokenFile release() { return std::move(file_); }

  // The descriptor reads bytes as a regular file from now on; the reader's holder rewinds it.
  // bytes must outlive the reads.
  void serve_file(std::string_view bytes) {
    bytes_ = bytes;
    seekable_ = true;
    steps_ = 0;
  }

  // The reader at the start of bytes read as a stream: 1 to 64 bytes a read for the first 32
  // reads (the lengths drawn from seed), the rest in one; before any of the 32 a read may be
  // interrupted, and in place of one it may fail, which ends the stream. bytes must outlive the
  // reads.
  TokenFile& load_stream(std::string_view bytes, std::uint32_t seed) {
    bytes_ = bytes;
    // The reader's buffer and end cleared, the stream at its first step.
    seekable_ = true;
    steps_ = 0;
    if (!file_.rewind()) fail("reset of a memory stream");
    seekable_ = false;
    readable_ = bytes.size();
    std::uint32_t state = seed * 2654435761u + 1;
    std::size_t at = 0;
    for (int k = 0; at < bytes.size(); ++k) {
      state = state * 1664525u + 1013904223u;
      std::size_t n = bytes.size() - at;
      if (k < 32) {
        n = std::min<std::size_t>(1 + (state >> 24) % 64, n);
        // Events from bits the lengths (the top byte) leave alone.
        const std::uint32_t event = state >> 8;
        if (event % 32 == 0) steps_list_[steps_++] = {Kind::interrupted, 0};
        if (event % 128 == 1) {
          steps_list_[steps_++] = {Kind::failed, 0};
          readable_ = at;
          break;
        }
      }
      steps_list_[steps_++] = {Kind::bytes, n};
      at += n;
    }
    next_ = 0;
    return file_;
  }

  // How many of the stream's bytes come before a failed read (all when none fails).
  std::size_t readable() const { return readable_; }

  // The wrappers' side.
  static std::array<MemoryStreamFile*, kMaxFiles>& active() {
    static std::array<MemoryStreamFile*, kMaxFiles> files{};
    return files;
  }
  int fd() const { return fd_; }

  ssize_t read(void* buf, std::size_t n) {
    std::size_t give = bytes_.size() - pos_;
    if (!seekable_) {
      if (next_ == steps_) return 0;
      Step& step = steps_list_[next_];
      if (step.kind == Kind::interrupted) {
        ++next_;
        errno = EINTR;
        return -1;
      }
      if (step.kind == Kind::failed) {
        errno = EIO;
        return -1;
      }
      give = step.length;
    }
    give = std::min(give, n);
    std::memcpy(buf, bytes_.data() + pos_, give);
    pos_ += give;
    if (!seekable_) {
      steps_list_[next_].length -= give;
      if (steps_list_[next_].length == 0) ++next_;
    }
    return static_cast<ssize_t>(give);
  }

  off_t seek(off_t offset, int whence) {
    if (!seekable_) {
      errno = ESPIPE;
      return -1;
    }
    const off_t base = whence == SEEK_CUR   ? static_cast<off_t>(pos_)
                       : whence == SEEK_END ? static_cast<off_t>(bytes_.size())
                                            : 0;
    if ((whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) || base + offset < 0) {
      errno = EINVAL;
      return -1;
    }
    // Past the end reads as the end, as in a regular file.
    pos_ = std::min(static_cast<std::size_t>(base + offset), bytes_.size());
    return base + offset;
  }

 private:
  enum class Kind : std::uint8_t { bytes, interrupted, failed };
  struct Step {
    Kind kind;
    std::size_t length;  // bytes still to give, for Kind::bytes
  };

  static int open_null() {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("open of /dev/null");
    return fd;
  }

  int fd_;  // owned by file_
  TokenFile file_;
  std::string_view bytes_;
  std::size_t pos_ = 0;
  bool seekable_ = true;
  std::size_t readable_ = 0;
  // At most 32 short reads each after an interruption, a failure or the rest.
  std::array<Step, 2 * 32 + 1> steps_list_{};
  std::size_t steps_ = 0;
  std::size_t next_ = 0;
};

}  // namespace sc::fuzz

extern "C" ssize_t __wrap_read(int fd, void* buf, std::size_t n) {
  for (sc::fuzz::MemoryStreamFile* f : sc::fuzz::MemoryStreamFile::active()) {
    if (f != nullptr && fd == f->fd()) return f->read(buf, n);
  }
  return __real_read(fd, buf, n);
}

extern "C" off_t __wrap_lseek(int fd, off_t offset, int whence) {
  for (sc::fuzz::MemoryStreamFile* f : sc::fuzz::MemoryStreamFile::active()) {
    if (f != nullptr && fd == f->fd()) return f->seek(offset, whence);
  }
  return __real_lseek(fd, offset, whence);
}
