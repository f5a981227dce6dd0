// The look-up decision of spellcheck (root extraction and the dictionary scan) on the full
// dictionary and on a synthetic one of about 100 MB: a word found near the start, a word found
// near the end, and a word not found, which costs one full pass. Beside them, the scan alone
// token by token and with each kernel, and reading the file alone.
//
//   lookup-bench DICT AFFIXES [benchmark options]
//
// DICT is the full dictionary and AFFIXES the spec.dat that goes with it. The synthetic dictionary
// is DICT over and over to 100 MB, then one word of its own, in memory. The counter "read" is the
// share of the dictionary a look-up read.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/dictionary_scan.h"
#include "analysis/text.h"
#include "analysis/token_file.h"
#include "checker/lookup.h"
#include "checker/rules.h"
#include "console/cp866.h"

namespace sc {
namespace {

constexpr std::size_t kBig = 100'000'000;

// Words no Russian dictionary holds; the first one DICT does not hold is the word not found.
constexpr std::string_view kMisspelt[] = {"прекраснаяй", "превед", "малако",
                                          "исчощо",      "карова", "щщщюф"};
constexpr std::string_view kLastOfBig = "яяяконецъ";

std::optional<std::string> slurp(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A dictionary held in a file of its own, in memory.
int memory_file(std::string_view bytes) {
  const int fd = memfd_create("dict.dat", MFD_CLOEXEC);
  if (fd < 0) return -1;
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return -1;
    done += static_cast<std::size_t>(n);
  }
  return fd;
}

std::string first_token(std::string_view dict) {
  const std::size_t b = dict.find_first_not_of(" \t\n\v\f\r");
  if (b == std::string_view::npos) return {};
  return std::string(dict.substr(b, dict.find_first_of(" \t\n\v\f\r", b) - b));
}

std::string last_token(std::string_view dict) {
  const std::size_t e = dict.find_last_not_of(" \t\n\v\f\r");
  if (e == std::string_view::npos) return {};
  const std::size_t b = dict.find_last_of(" \t\n\v\f\r", e);
  return std::string(dict.substr(b == std::string_view::npos ? 0 : b + 1, e - b));
}

// The word as the key loop hands it to velmo under the full rules: its letters, a space.
Text slovo_of(std::string_view cp866) {
  Text t{};
  const std::size_t n = cp866.size() < kTextSize - 1 ? cp866.size() : kTextSize - 1;
  for (std::size_t i = 0; i < n; ++i)
    t[i] = static_cast<unsigned char>(cp866[i]);
  t[n] = ' ';
  return t;
}

struct Dictionary {
  std::string name;
  int fd = -1;  // each benchmark opens its own reader on it
  std::size_t size = 0;
  std::string early, late, missing;  // CP866
};

// How much of fd a look-up of word read: its share of the whole dictionary.
double share_read(const Dictionary& d, TokenFile& fd, TokenFile& fs, const std::string& word) {
  Text slovo = slovo_of(word);
  lookup(slovo, fd, fs, kFullRules, nullptr);
  std::size_t left = 0;
  for (auto c = fd.chunk(); !c.empty(); c = fd.chunk()) {
    left += c.size();
    fd.consume(c.size());
  }
  return 1.0 - static_cast<double>(left) / static_cast<double>(d.size);
}

TokenFile reader(const Dictionary& d) {
  return TokenFile(dup(d.fd));
}

void look_up(benchmark::State& state, const Dictionary* d, const char* affixes,
             const std::string* word, bool want) {
  TokenFile fd = reader(*d);
  std::optional<TokenFile> fs = TokenFile::open(affixes);
  if (!fs) {
    state.SkipWithError("cannot open the affix file");
    return;
  }
  const Text slovo = slovo_of(*word);
  for (auto _ : state) {
    Text s = slovo;
    const Lookup res = lookup(s, fd, *fs, kFullRules, nullptr);
    if (res.found != want) {
      state.SkipWithError(want ? "the word was not found" : "the word was found");
      return;
    }
    benchmark::DoNotOptimize(res.found);
  }
  const double share = share_read(*d, fd, *fs, *word);
  state.counters["read"] = share;
  state.SetBytesProcessed(static_cast<std::int64_t>(static_cast<double>(state.iterations()) *
                                                    share * static_cast<double>(d->size)));
}

// The scan alone for the word not found, root and word the same.
void scan(benchmark::State& state, const Dictionary* d, std::optional<ScanKernel> kernel) {
  TokenFile fd = reader(*d);
  Text koren = slovo_of(d->missing);
  Text slovo = koren;
  koren[d->missing.size()] = '\n';
  slovo[d->missing.size()] = 0;
  for (auto _ : state) {
    if (!fd.rewind()) return state.SkipWithError("cannot rewind the dictionary");
    const bool found = kernel ? fast_scan_dictionary(koren, slovo, fd, kFullRules.analysis, *kernel)
                              : plain_scan_dictionary(koren, slovo, fd, kFullRules.analysis);
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(d->size));
}

// Only reading the file through the same reader: what is left for looking at the bytes.
void read_only(benchmark::State& state, const Dictionary* d) {
  TokenFile fd = reader(*d);
  for (auto _ : state) {
    if (!fd.rewind()) return state.SkipWithError("cannot rewind the dictionary");
    for (auto c = fd.chunk(); !c.empty(); c = fd.chunk())
      fd.consume(c.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(d->size));
}

bool prepare(Dictionary& d, std::string bytes, const char* affixes) {
  d.size = bytes.size();
  d.fd = memory_file(bytes);
  if (d.fd < 0) return false;
  d.early = first_token(bytes);
  if (d.late.empty()) d.late = last_token(bytes);
  // The first misspelt word this dictionary does not hold, root and whole word alike.
  std::optional<TokenFile> fs = TokenFile::open(affixes);
  if (!fs) return false;
  TokenFile fd = reader(d);
  for (std::string_view w : kMisspelt) {
    Text slovo = slovo_of(cp866_from_utf8(w));
    if (!lookup(slovo, fd, *fs, kFullRules, nullptr).found) {
      d.missing = cp866_from_utf8(w);
      return true;
    }
  }
  return false;
}

}  // namespace
}  // namespace sc

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: lookup-bench DICT AFFIXES [benchmark options]\n");
    return 2;
  }
  const char* affixes = argv[2];
  const std::optional<std::string> bytes = sc::slurp(argv[1]);
  if (!bytes || bytes->empty()) {
    std::fprintf(stderr, "lookup-bench: cannot read %s\n", argv[1]);
    return 1;
  }
  // Enough whole copies for 100 MB, then a word of its own at the very end.
  std::string big;
  big.reserve(sc::kBig + bytes->size() + 64);
  while (big.size() < sc::kBig)
    big += *bytes + "\n";
  const std::string last = sc::cp866_from_utf8(sc::kLastOfBig);
  big += last + "\n";

  sc::Dictionary full;
  full.name = "full";
  sc::Dictionary synthetic;
  synthetic.name = "100MB";
  synthetic.late = last;
  if (!sc::prepare(full, *bytes, affixes) || !sc::prepare(synthetic, std::move(big), affixes)) {
    std::fprintf(stderr,
                 "lookup-bench: cannot prepare the dictionaries (or every test word is "
                 "in them)\n");
    return 1;
  }
  for (const sc::Dictionary* d : {&full, &synthetic}) {
    const std::string at = "/" + d->name;
    benchmark::RegisterBenchmark(("lookup/found_early" + at).c_str(), sc::look_up, d, affixes,
                                 &d->early, true);
    benchmark::RegisterBenchmark(("lookup/found_late" + at).c_str(), sc::look_up, d, affixes,
                                 &d->late, true);
    benchmark::RegisterBenchmark(("lookup/not_found" + at).c_str(), sc::look_up, d, affixes,
                                 &d->missing, false);
    benchmark::RegisterBenchmark(("scan/token_by_token" + at).c_str(), sc::scan, d,
                                 std::optional<sc::ScanKernel>());
    for (const auto& [name, kernel] :
         {std::pair{"portable", sc::ScanKernel::portable}, std::pair{"sse2", sc::ScanKernel::sse2},
          std::pair{"avx2", sc::ScanKernel::avx2}}) {
#if defined(__SSE2__)
      if (kernel == sc::ScanKernel::avx2 && sc::best_scan_kernel() != kernel) continue;
#else
      if (kernel != sc::ScanKernel::portable) continue;
#endif
      benchmark::RegisterBenchmark(("scan/" + std::string(name) + at).c_str(), sc::scan, d,
                                   std::optional<sc::ScanKernel>(kernel));
    }
    benchmark::RegisterBenchmark(("read_only" + at).c_str(), sc::read_only, d);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
