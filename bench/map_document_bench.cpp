// New, Save and Load of a 4097 map with divisions 2 and 4096-texel colour,
// detail and light layers (four details), as the user meets them.
//
// The "Painted" pair is the one to judge saving and loading by: fractal
// heights, a colour map painted by height bands with noise, detail weights
// by slope with noise and a lightmap lit with shadows. Freshly made layers
// are one byte value repeated, which zlib compresses almost for free, so
// the plain pair flatters the layer pictures. Their goal (two cores): save
// at most 1000 ms, load at most 800 ms, printed as goal_ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "bench_terrain.h"
#include "map/map_document.h"
#include "terrain/heightfield.h"
#include "terrain/new_map_parameters.h"
#include "texturing/texture_layers.h"

namespace fs = std::filesystem;

namespace {

long peakKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// CPU time of every thread of the process so far, in milliseconds: the
// benchmark's own CPU column counts the main thread only.
double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void resetPeak()
{
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

NewMapParameters bigMap()
{
    NewMapParameters params;
    params.size = 4097;
    params.divisions = 2;
    params.colorMapSize = params.detailMapSize = params.lightMapSize = 4096;
    params.detailCount = 4;
    return params;
}

fs::path benchFolder()
{
    fs::path folder = fs::temp_directory_path() / ("glebora-bench-map-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    return folder;
}

// Gives the heights some relief so the PNG encoder has real work.
void roughen(Heightfield& field)
{
    int n = field.size();
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
            field.setHeight(x, z, 20.0f + 10.0f * static_cast<float>(((x * 7919) ^ (z * 104729)) & 1023) / 1023.0f);
}

void BM_MapNew4097(benchmark::State& state)
{
    LightAndFog lighting;
    WaterSettings water;
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto document = std::make_unique<MapDocument>(lighting, &water);
        resetPeak();
        long before = peakKiB();
        state.ResumeTiming();
        document->NewMap(bigMap());
        state.PauseTiming();
        peak = static_cast<double>(peakKiB() - before) / 1024.0;
        document.reset();
        state.ResumeTiming();
    }
    state.counters["peak_MiB"] = peak;
}
BENCHMARK(BM_MapNew4097)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MapSave4097(benchmark::State& state)
{
    LightAndFog lighting;
    WaterSettings water;
    MapDocument document(lighting, &water);
    document.NewMap(bigMap());
    roughen(document.heightfield());
    std::string path = (benchFolder() / "big.map").string();
    double peak = 0;
    for (auto _ : state) {
        resetPeak();
        long before = peakKiB();
        if (!document.Save(path.c_str())) state.SkipWithError("save failed");
        peak = static_cast<double>(peakKiB() - before) / 1024.0;
    }
    state.counters["peak_MiB"] = peak;
}
BENCHMARK(BM_MapSave4097)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MapLoad4097(benchmark::State& state)
{
    std::string path = (benchFolder() / "big.map").string();
    LightAndFog lighting;
    WaterSettings water;
    if (!fs::exists(path)) {
        MapDocument document(lighting, &water);
        document.NewMap(bigMap());
        roughen(document.heightfield());
        document.Save(path.c_str());
    }
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto document = std::make_unique<MapDocument>(lighting, &water);
        resetPeak();
        long before = peakKiB();
        state.ResumeTiming();
        if (!document->Load(path.c_str())) state.SkipWithError("load failed");
        state.PauseTiming();
        peak = static_cast<double>(peakKiB() - before) / 1024.0;
        document.reset();
        state.ResumeTiming();
    }
    state.counters["peak_MiB"] = peak;
}
BENCHMARK(BM_MapLoad4097)->Unit(benchmark::kMillisecond)->Iterations(1);

// A small deterministic noise source: paint noise varies every pixel.
struct Noise {
    uint32_t state;
    int next(int amplitude)
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>(state >> 16) % (2 * amplitude + 1) - amplitude;
    }
};

uint8_t clampByte(int value)
{
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

// Fills every pixel of a layer from paint(x, z, pixel) with the heightfield
// point under it, keeping the tiles' shared borders equal.
template <class Paint> void paintLayer(TextureLayer& layer, const Heightfield& field, Paint&& paint)
{
    const int size = layer.layerSize();
    const int bytes = layer.bytesPerPixel();
    std::vector<uint8_t> whole(static_cast<size_t>(size) * size * bytes);
    const float toGrid = static_cast<float>(field.size() - 1) / static_cast<float>(size - 1);
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px)
            paint(static_cast<int>(px * toGrid), static_cast<int>(py * toGrid),
                  whole.data() + (static_cast<size_t>(py) * size + px) * bytes);
    layer.replaceFrom(whole.data());
}

// The big map as a user leaves it after sculpting, painting and lighting.
MapDocument& paintedDocument()
{
    static LightAndFog lighting;
    static WaterSettings water;
    static std::unique_ptr<MapDocument> document;
    if (document) return *document;
    document = std::make_unique<MapDocument>(lighting, &water);
    document->NewMap(bigMap());
    Heightfield& field = document->heightfield();
    const int n = field.size();
    const std::vector<float> heights = bench_terrain::FractalHeights(n, field.heightScale, 4097);
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
            field.setHeight(x, z, heights[static_cast<size_t>(z) * n + x]);
    field.UpdateRegion(0, 0, n - 1, n - 1);
    field.UpdateErrors(0, 0, n - 1, n - 1);

    auto heightAt = [&](int x, int z) { return heights[static_cast<size_t>(z) * n + x] / field.heightScale; };
    auto slopeAt = [&](int x, int z) {
        const int x1 = std::min(x + 1, n - 1);
        const int z1 = std::min(z + 1, n - 1);
        return std::min(1.0f,
                        (std::fabs(heightAt(x1, z) - heightAt(x, z)) + std::fabs(heightAt(x, z1) - heightAt(x, z))) *
                            static_cast<float>(n) * 0.05f);
    };
    TextureLayers& layers = document->layers();
    Noise noise{17};
    paintLayer(layers.colourMap, field, [&](int x, int z, uint8_t* pixel) {
        // Grass low, rock on slopes, snow high: the bands a painter uses.
        const float h = heightAt(x, z);
        const float rock = slopeAt(x, z);
        const int grey = noise.next(10);
        const float r = 70.0f + 80.0f * rock + 150.0f * h * h;
        const float g = 110.0f + 40.0f * rock + 120.0f * h * h;
        const float b = 40.0f + 90.0f * rock + 180.0f * h * h;
        pixel[0] = clampByte(static_cast<int>(r) + grey + noise.next(3));
        pixel[1] = clampByte(static_cast<int>(g) + grey + noise.next(3));
        pixel[2] = clampByte(static_cast<int>(b) + grey + noise.next(3));
    });
    paintLayer(layers.detailMask1, field, [&](int x, int z, uint8_t* pixel) {
        const float h = heightAt(x, z);
        const float rock = slopeAt(x, z);
        int w1 = std::clamp(static_cast<int>(255.0f * (1.0f - rock) * (1.0f - h)) + noise.next(12), 0, 255);
        int w2 = std::clamp(static_cast<int>(255.0f * rock) + noise.next(12), 0, 255 - w1);
        int w3 = std::clamp(static_cast<int>(255.0f * h * h) + noise.next(6), 0, 255 - w1 - w2);
        pixel[0] = static_cast<uint8_t>(w1);
        pixel[1] = static_cast<uint8_t>(w2);
        pixel[2] = static_cast<uint8_t>(w3);
        pixel[3] = static_cast<uint8_t>(255 - w1 - w2 - w3);
    });
    layers.lightmap.GenerateAll(true);
    return *document;
}

// Whether this process has written the painted map (a file from another
// build might be stale).
bool g_paintedSaved = false;

fs::path paintedMapPath()
{
    fs::path folder = fs::temp_directory_path() / ("glebora-bench-painted-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    return folder / "painted.map";
}

void BM_MapSave4097Painted_Goal1000ms(benchmark::State& state)
{
    MapDocument& document = paintedDocument();
    const std::string path = paintedMapPath().string();
    double peak = 0;
    double cpu = 0;
    for (auto _ : state) {
        resetPeak();
        long before = peakKiB();
        const double cpuBefore = processCpuMs();
        if (!document.Save(path.c_str())) state.SkipWithError("save failed");
        cpu = processCpuMs() - cpuBefore;
        peak = static_cast<double>(peakKiB() - before) / 1024.0;
    }
    g_paintedSaved = true;
    state.counters["peak_MiB"] = peak;
    state.counters["all_threads_cpu_ms"] = cpu;
    state.counters["goal_ms"] = 1000;
}
BENCHMARK(BM_MapSave4097Painted_Goal1000ms)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_MapLoad4097Painted_Goal800ms(benchmark::State& state)
{
    const std::string path = paintedMapPath().string();
    if (!g_paintedSaved) {
        if (!paintedDocument().Save(path.c_str())) {
            state.SkipWithError("save failed");
            return;
        }
        g_paintedSaved = true;
    }
    LightAndFog lighting;
    WaterSettings water;
    double peak = 0;
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto document = std::make_unique<MapDocument>(lighting, &water);
        resetPeak();
        long before = peakKiB();
        const double cpuBefore = processCpuMs();
        state.ResumeTiming();
        if (!document->Load(path.c_str())) state.SkipWithError("load failed");
        state.PauseTiming();
        cpu = processCpuMs() - cpuBefore;
        peak = static_cast<double>(peakKiB() - before) / 1024.0;
        document.reset();
        state.ResumeTiming();
    }
    state.counters["peak_MiB"] = peak;
    state.counters["all_threads_cpu_ms"] = cpu;
    state.counters["goal_ms"] = 800;
}
BENCHMARK(BM_MapLoad4097Painted_Goal800ms)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
