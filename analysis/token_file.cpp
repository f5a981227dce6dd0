#include "analysis/token_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "analysis/token_bytes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sc {

namespace {

// The first index from i on of a 0, 13 or 26 in c, or c.size(): 16 bytes at a time where it can.
std::size_t next_odd_byte(std::span<const unsigned char> c, std::size_t i) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(static_cast<char>(kDropped));
  const __m128i eof = _mm_set1_epi8(static_cast<char>(kContentEnd));
  for (; i + 16 <= c.size(); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.data() + i));
    const __m128i odd = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()),
                                     _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, eof)));
    if (const int m = _mm_movemask_epi8(odd); m != 0)
      return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(m)));
  }
#endif
  while (i < c.size() && !odd_byte(c[i]))
    ++i;
  return i;
}

}  // namespace

std::size_t safe_length(std::span<const unsigned char> c) {
  for (std::size_t i = 0;; ++i) {
    i = next_odd_byte(c, i);
    if (i == c.size() || unsafe_at(c, i)) return i;
  }
}

std::optional<TokenFile> TokenFile::open(const char* path) {
  // Without O_NONBLOCK a FIFO would hold the start-up until some writer opened it; reads block
  // as usual once it is open.
  int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // A directory opens on Linux but cannot be read; refuse it here, where the caller looks.
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return std::nullopt;
  }
  return std::optional<TokenFile>(std::in_place, fd);
}

TokenFile::TokenFile(int fd) : fd_(fd), buf_(std::make_unique<Buffer>()) {}

TokenFile::TokenFile(TokenFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      pos_(other.pos_),
      len_(other.len_),
      ended_(other.ended_),
      buf_(std::move(other.buf_)) {}

TokenFile& TokenFile::operator=(TokenFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    pos_ = other.pos_;
    len_ = other.len_;
    ended_ = other.ended_;
    buf_ = std::move(other.buf_);
  }
  return *this;
}

TokenFile::~TokenFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool TokenFile::rewind() {
  if (lseek(fd_, 0, SEEK_SET) < 0) return false;
  pos_ = len_ = 0;
  ended_ = false;
  return true;
}

int TokenFile::peek() {
  while (!ended_) {
    if (pos_ == len_) {
      ssize_t n = ::read(fd_, buf_->b.data(), buf_->b.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {  // end of file, or a read error, which ends the content just the same
        ended_ = true;
        break;
      }
      pos_ = 0;
      len_ = static_cast<std::size_t>(n);
    }
    unsigned char c = buf_->b[pos_];
    if (c == kDropped) {
      ++pos_;
    } else if (c == kContentEnd) {
      ended_ = true;
    } else {
      return c;
    }
  }
  return -1;
}

std::size_t TokenFile::size_hint() const {
  struct stat st {};
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return 0;
  return static_cast<std::size_t>(st.st_size);
}

TokenFile::Read TokenFile::read(std::span<unsigned char> buf) {
  int c = peek();
  while (white(c)) {
    ++pos_;
    c = peek();
  }
  if (c < 0) return Read::none;

  // The first byte may be a zero byte; after it, a zero byte ends the token and is left to
  // begin the next one.
  std::size_t n = 0;
  bool fits = true;
  do {
    if (n + 1 < buf.size()) {
      buf[n++] = static_cast<unsigned char>(c);
    } else {
      fits = false;
    }
    ++pos_;
    c = peek();
  } while (c > kTokenEnd && !white(c));
  if (!buf.empty()) buf[n] = 0;
  return fits ? Read::token : Read::too_long;
}

std::span<const unsigned char> TokenFile::chunk() {
  if (peek() < 0) return {};
  return {buf_->b.data() + pos_, len_ - pos_};
}

void TokenFile::consume(std::size_t n) {
  pos_ += n < len_ - pos_ ? n : len_ - pos_;
}

}  // namespace sc
