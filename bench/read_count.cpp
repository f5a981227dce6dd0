// The practical limit of a dictionary pass: read a file with read(2) into one fixed buffer and
// count its tokens (runs of bytes other than 9-13 and 32), 32 bytes at a time where the
// processor allows. Nothing is compared, nothing is dropped or ended by 13, 26 or 0.
//
//   read-count FILE [PASSES]
//
// Reads FILE from its start PASSES times (default 1), rewinding the one open descriptor as the
// checker rewinds "dict.dat", and prints the number of tokens.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace sc {
namespace {

constexpr std::size_t kBuffer = 256 * 1024;

bool white(unsigned char c) {
  return (c >= 9 && c <= 13) || c == 32;
}

// Tokens starting in p[0, n); prev says whether the byte before p was white space, and is left
// saying it of the last byte.
std::uint64_t count_portable(const unsigned char* p, std::size_t n, bool& prev) {
  std::uint64_t tokens = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const bool w = white(p[i]);
    tokens += prev && !w;
    prev = w;
  }
  return tokens;
}

#if defined(__SSE2__)
[[gnu::target("avx2")]] std::uint64_t count_avx2(const unsigned char* p, std::size_t n,
                                                 bool& prev) {
  const __m256i nine = _mm256_set1_epi8(9);
  const __m256i four = _mm256_set1_epi8(4);
  const __m256i space = _mm256_set1_epi8(' ');
  std::uint64_t tokens = 0;
  std::uint32_t carry = prev ? 1 : 0;
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i t = _mm256_sub_epi8(v, nine);
    const __m256i w = _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(t, four), t),
                                      _mm256_cmpeq_epi8(v, space));
    const auto m = static_cast<std::uint32_t>(_mm256_movemask_epi8(w));
    tokens += static_cast<std::uint64_t>(__builtin_popcount(~m & ((m << 1) | carry)));
    carry = m >> 31;
  }
  prev = carry != 0;
  return tokens + count_portable(p + i, n - i, prev);
}
#endif

}  // namespace
}  // namespace sc

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: read-count FILE [PASSES]\n");
    return 2;
  }
  const long passes = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 1;
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "read-count: cannot open %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  // Aligned, as the checker's reader is: the kernel copies into an unaligned buffer much slower.
  alignas(64) std::array<unsigned char, sc::kBuffer> buf;
#if defined(__SSE2__)
  const bool avx2 = __builtin_cpu_supports("avx2");
#endif
  std::uint64_t tokens = 0;
  for (long pass = 0; pass < passes; ++pass) {
    if (lseek(fd, 0, SEEK_SET) < 0) {
      std::perror("read-count: lseek");
      return 1;
    }
    tokens = 0;
    bool prev = true;
    for (;;) {
      const ssize_t n = read(fd, buf.data(), buf.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        std::perror("read-count: read");
        return 1;
      }
      if (n == 0) break;
      const auto len = static_cast<std::size_t>(n);
#if defined(__SSE2__)
      tokens +=
          avx2 ? sc::count_avx2(buf.data(), len, prev) : sc::count_portable(buf.data(), len, prev);
#else
      tokens += sc::count_portable(buf.data(), len, prev);
#endif
    }
  }
  std::printf("%llu\n", static_cast<unsigned long long>(tokens));
  close(fd);
  return 0;
}
