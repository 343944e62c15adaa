// Throughput of the host's Base64 codec on a 100 MB payload, the size of a large scanned PDF.
// Both directions report "MB/s" of payload bytes (10^6 bytes of the file per second): encode
// reads 100 MB and writes 133 MB of text, decode reads the 133 MB and writes the 100 MB.
// Rates are per wall-clock second, like the reference tools they are compared with.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "core/base64.h"

namespace {

constexpr std::size_t kPayload = 100'000'000;

const std::string& payload() {
  static const std::string bytes = [] {
    std::mt19937_64 rng(42);
    std::string s(kPayload, '\0');
    for (std::size_t i = 0; i + 8 <= s.size(); i += 8) {
      const auto v = rng();
      std::memcpy(s.data() + i, &v, 8);
    }
    return s;
  }();
  return bytes;
}

void set_rate(benchmark::State& state) {
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(kPayload) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPayload));
}

void BM_Encode100MB(benchmark::State& state) {
  const std::string& bytes = payload();
  std::string text(tessera::base64::encoded_size(bytes.size()), '\0');
  for (auto _ : state) {
    tessera::base64::encode_to(bytes, text.data());
    benchmark::DoNotOptimize(text.data());
    benchmark::ClobberMemory();
  }
  set_rate(state);
}

// The output buffer is kept from one iteration to the next: this is the codec's own speed.
// (Setting up fresh memory is what BM_EncodeAllocating100MB adds.)
void BM_Decode100MB(benchmark::State& state) {
  const std::string text = tessera::base64::encode(payload());
  std::string bytes;
  for (auto _ : state) {
    auto error = tessera::base64::decode(text, bytes);
    benchmark::DoNotOptimize(error);
    benchmark::DoNotOptimize(bytes.data());
  }
  if (bytes != payload()) state.SkipWithError("decode did not give the payload back");
  set_rate(state);
}

// What read_binary does: allocate the text and encode into it.
void BM_EncodeAllocating100MB(benchmark::State& state) {
  const std::string& bytes = payload();
  for (auto _ : state) {
    std::string text = tessera::base64::encode(bytes);
    benchmark::DoNotOptimize(text.data());
  }
  set_rate(state);
}

}  // namespace

BENCHMARK(BM_Encode100MB)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Decode100MB)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_EncodeAllocating100MB)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK_MAIN();
