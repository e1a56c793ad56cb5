// Pushing bytes out of every cache level between a benchmark's iterations, outside the timed
// part: the next iteration meets them in memory, as on a machine whose memory is slow beside its
// processor, or after an idle frame's 16 ms in which the rest of the machine used the caches.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace benchcache {

inline void evict(benchmark::State& state, const uint8_t* bytes, size_t count) {
  state.PauseTiming();
#if defined(__x86_64__)
  for (size_t i = 0; i < count; i += 64) _mm_clflush(bytes + i);
  _mm_mfence();
#endif
  state.ResumeTiming();
}

}  // namespace benchcache
