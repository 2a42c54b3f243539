// The memory system's own limit for scattered reads, as a yardstick for the
// samplers: random reads from a 64 MB array (the footprint of a 4097 x 4097
// float map) with nothing but the reads and a sum in the loop.
//
// Arguments: lines per sample (1, or 2 lines one map row apart as the two
// rows of a cell), how many samples ahead each sample's lines are requested
// with a software prefetch (0: none, the core's own reordering only), and
// whether the array is offered for 2 MiB pages (1) or kept on 4 KiB pages (0).
// The huge_MiB counter says how much of the array the kernel really gave
// huge pages.
#include "bench_memory.h"
#include "shared/big_array.h"

#include <benchmark/benchmark.h>

#include <sys/mman.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr size_t kRow = 4097;
constexpr size_t kFloats = kRow * kRow;
constexpr size_t kSamples = size_t(1) << 20;

struct Pool {
    BigArray<float> data;
    long hugeKiB = -1;
};

// One array per page kind, filled once per process.
Pool& PoolOf(bool huge)
{
    static Pool pools[2];
    Pool& pool = pools[huge ? 1 : 0];
    if (!pool.data) {
        pool.data = AllocateBigArray<float>(kFloats);
        if (!pool.data) return pool;
        if (!huge) {
            // AllocateBigArray already asked for huge pages; nothing is
            // touched yet, so taking the advice back keeps 4 KiB pages.
            constexpr size_t kHugePage = size_t(2) << 20;
            size_t rounded = (kFloats * sizeof(float) + kHugePage - 1) / kHugePage * kHugePage;
            madvise(pool.data.get(), rounded, MADV_NOHUGEPAGE);
        }
        for (size_t i = 0; i < kFloats; ++i)
            pool.data[i] = static_cast<float>(i & 1023);
        pool.hugeKiB = bench_memory::HugePageKiB(pool.data.get() + kFloats / 2);
    }
    return pool;
}

void BM_RandomRead64MB(benchmark::State& state)
{
    const bool twoLines = state.range(0) == 2;
    const auto ahead = static_cast<size_t>(state.range(1));
    Pool& pool = PoolOf(state.range(2) != 0);
    if (!pool.data) {
        state.SkipWithError("no memory for the array");
        return;
    }
    const float* a = pool.data.get();
    std::mt19937 rng(11);
    std::uniform_int_distribution<uint32_t> at(0, static_cast<uint32_t>(kFloats - kRow - 2));
    // The positions of the samples ahead of the last one are requested
    // too, so the list runs on past the end.
    std::vector<uint32_t> index(kSamples + ahead);
    for (uint32_t& i : index)
        i = at(rng);
    for (auto _ : state) {
        float sum = 0.0f;
        for (size_t i = 0; i < kSamples; ++i) {
            if (ahead > 0) {
                const float* next = a + index[i + ahead];
                __builtin_prefetch(next);
                if (twoLines) __builtin_prefetch(next + kRow);
            }
            const float* p = a + index[i];
            sum += twoLines ? p[0] + p[kRow] : p[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSamples);
    state.counters["huge_MiB"] = static_cast<double>(pool.hugeKiB) / 1024.0;
}
BENCHMARK(BM_RandomRead64MB)
    ->ArgNames({"lines", "ahead", "huge"})
    ->ArgsProduct({{1, 2}, {0, 8, 16, 32, 64, 128}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

// A single-sample sampler's own ceiling: GetHeight's work for one random
// point (cell from the coordinates, four corners, the triangle's plane)
// without the clamping of the coordinates to the map, which the real one
// needs. With nothing to prefetch ahead, the core overlaps only the misses
// of the samples its instruction window holds, so each instruction per
// sample costs throughput: this is as fast as single samples can get.
void BM_RandomSampleUnclamped64MB(benchmark::State& state)
{
    Pool& pool = PoolOf(true);
    if (!pool.data) {
        state.SkipWithError("no memory for the array");
        return;
    }
    const float* a = pool.data.get();
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> coord(0.0f, static_cast<float>(kRow - 1));
    std::vector<float> xs(kSamples), zs(kSamples);
    for (size_t i = 0; i < kSamples; ++i)
        xs[i] = coord(rng), zs[i] = coord(rng);
    for (auto _ : state) {
        float sum = 0.0f;
        for (size_t i = 0; i < kSamples; ++i) {
            const float x = xs[i], z = zs[i];
            const int cx = static_cast<int>(x), cz = static_cast<int>(z);
            const float fx = x - static_cast<float>(cx), fz = z - static_cast<float>(cz);
            const float* h = a + static_cast<uint32_t>(cz) * static_cast<uint32_t>(kRow) + static_cast<uint32_t>(cx);
            const float h00 = h[0], h10 = h[1], h01 = h[kRow], h11 = h[kRow + 1];
            if (fx + fz >= 1.0f)
                sum += h01 + (h10 - h11) * (1.0f - fz) + fx * (h11 - h01);
            else
                sum += h00 + (h01 - h00) * fz + fx * (h10 - h00);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSamples);
    state.counters["huge_MiB"] = static_cast<double>(pool.hugeKiB) / 1024.0;
}
BENCHMARK(BM_RandomSampleUnclamped64MB)->Unit(benchmark::kMillisecond);

} // namespace
