// Lightmap generation and undo recording at editor scale: a 1025 map with a
// 1024 lightmap (4 x 4 tiles of 256), the fractal terrain or Mount Fuji's
// 513 heights upsampled, and a brush stroke's undo entry on a 4097 map.
#include "bench_terrain.h"
#include "shared/grid_rect.h"
#include "texturing/lightmap.h"
#include "tools/undo_stack.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Mount Fuji's 513 heights (metres) bilinearly upsampled to 1025 samples;
// with 62.4 m per source sample, one editor unit is 31.2 m.
Heightfield& FujiMap()
{
    static std::unique_ptr<Heightfield> field;
    if (field) return *field;
    std::vector<float> metres(513 * 513);
    FILE* file = std::fopen(GLEBORA_SHARED_DATA "/fuji_513_f32.raw", "rb");
    if (!file || std::fread(metres.data(), sizeof(float), metres.size(), file) != metres.size()) {
        if (file) std::fclose(file);
        return bench_terrain::SharedMap(1025, true);
    }
    std::fclose(file);
    field = std::make_unique<Heightfield>();
    NewMapParameters params;
    params.size = 1025;
    params.divisions = 2;
    field->Create(params);
    field->heightScale = 130.0f;
    auto at = [&](int x, int z) { return metres[static_cast<size_t>(z) * 513 + x] / 31.2f; };
    for (int z = 0; z < 1025; ++z) {
        for (int x = 0; x < 1025; ++x) {
            const int x0 = x / 2, z0 = z / 2, x1 = std::min(x0 + (x & 1), 512), z1 = std::min(z0 + (z & 1), 512);
            field->setHeight(x, z, 0.25f * (at(x0, z0) + at(x1, z0) + at(x0, z1) + at(x1, z1)));
        }
    }
    field->UpdateRegion(0, 0, 1024, 1024);
    field->UpdateErrors(0, 0, 1024, 1024);
    return *field;
}

Lightmap& PrepareLightmap(Heightfield& field)
{
    Lightmap& lightmap = bench_terrain::LayersOf(field).lightmap;
    if (lightmap.layerSize() != 1021) lightmap.ResetFlat(1024, 1);
    return lightmap;
}

Heightfield& MapFor(int terrain)
{
    return terrain == 0 ? bench_terrain::SharedMap(1025, true) : FujiMap();
}

// Args: terrain (0 fractal, 1 Fuji), shadows (0, 1).
void BM_LightmapGenerateAll(benchmark::State& state)
{
    Lightmap& lightmap = PrepareLightmap(MapFor(static_cast<int>(state.range(0))));
    const bool shadows = state.range(1) != 0;
    // The calling thread's CPU time, as before lighting used two threads.
    const int previousThreads = lightmap.lightingThreads;
    lightmap.lightingThreads = 1;
    for (auto _ : state)
        lightmap.GenerateAll(shadows);
    lightmap.lightingThreads = previousThreads;
    state.SetItemsProcessed(state.iterations() * 1021 * 1021);
    state.SetLabel("goals against gdaldem: see BM_LightmapVsGdaldem");
}
BENCHMARK(BM_LightmapGenerateAll)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

// ---- Against gdaldem's hillshade ---------------------------------------------
//
// The same heights go to `gdaldem hillshade` as a Float32 TIFF. Its time
// per million pixels is the CPU time of a run on the 1025 heights less that
// of a run on 17 x 17 heights (start-up, driver registration), the median of
// five runs of each; CPU rather than wall time, as the machine is shared.

// A single-strip little-endian TIFF of n x n IEEE floats.
bool WriteFloatTiff(const std::string& path, const float* heights, int n)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    std::vector<uint8_t> bytes;
    auto put16 = [&](uint16_t v) { bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    auto put32 = [&](uint32_t v) { put16(uint16_t(v)), put16(uint16_t(v >> 16)); };
    const uint32_t dataBytes = static_cast<uint32_t>(n) * n * 4;
    struct Entry {
        uint16_t tag, type; // type 3 short, 4 long
        uint32_t value;
    };
    const uint32_t entries = 11, dataOffset = 8 + 2 + entries * 12 + 4;
    const Entry ifd[entries] = {{256, 4, uint32_t(n)}, {257, 4, uint32_t(n)}, {258, 3, 32}, {259, 3, 1},
                                {262, 3, 1},           {273, 4, dataOffset},  {277, 3, 1},  {278, 4, uint32_t(n)},
                                {279, 4, dataBytes},   {284, 3, 1},           {339, 3, 3}};
    bytes.insert(bytes.end(), {'I', 'I'});
    put16(42);
    put32(8);
    put16(uint16_t(entries));
    for (const Entry& e : ifd) {
        put16(e.tag), put16(e.type), put32(1);
        if (e.type == 3) {
            put16(uint16_t(e.value)), put16(0);
        } else {
            put32(e.value);
        }
    }
    put32(0);
    const size_t header = bytes.size();
    bytes.resize(header + dataBytes);
    std::memcpy(bytes.data() + header, heights, dataBytes);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// The CPU seconds (user and system) of one `gdaldem hillshade -q in out`,
// or a negative number when it cannot run or fails.
double GdaldemSeconds(const std::string& in, const std::string& out)
{
    const char* argv[] = {"gdaldem", "hillshade", "-q", in.c_str(), out.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, "gdaldem", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return -1.0;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1.0;
    auto seconds = [](timeval t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// gdaldem's milliseconds per million pixels on the heights of `field`
// (negative without gdal-bin), measured once per map.
double GdaldemMsPerMpx(const Heightfield& field)
{
    static std::map<const Heightfield*, double> measured;
    auto found = measured.find(&field);
    if (found != measured.end()) return found->second;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("glebora-gdaldem-bench-" + std::to_string(::getpid()));
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const int n = field.size();
    const std::string big = (folder / "heights.tif").string(), small = (folder / "small.tif").string();
    std::vector<float> corner(17 * 17);
    for (int z = 0; z < 17; ++z)
        std::copy_n(field.heights() + static_cast<size_t>(z) * n, 17, corner.begin() + z * 17);
    double result = -1.0;
    if (WriteFloatTiff(big, field.heights(), n) && WriteFloatTiff(small, corner.data(), 17)) {
        std::vector<double> whole, startup;
        for (int run = 0; run < 5; ++run) {
            whole.push_back(GdaldemSeconds(big, (folder / "shade.tif").string()));
            startup.push_back(GdaldemSeconds(small, (folder / "small_shade.tif").string()));
        }
        auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        if (*std::min_element(whole.begin(), whole.end()) >= 0.0 &&
            *std::min_element(startup.begin(), startup.end()) >= 0.0) {
            const double pixels = static_cast<double>(n) * n - 17.0 * 17.0;
            result = std::max(0.0, median(whole) - median(startup)) * 1e3 / (pixels * 1e-6);
        }
    }
    std::filesystem::remove_all(folder, ignored);
    measured[&field] = result;
    return result;
}

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double WallSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Args: terrain (0 fractal, 1 Fuji), shadows (0, 1), threads (1, 2).
// Goals, as the lightmap's time per million texels over gdaldem's per
// million pixels: no shadows at most 0.8 on one thread; shadows at most 4 on
// one thread and 2.5 on two (wall time, which is what two threads save; on
// one thread the CPU time of the calling thread).
void BM_LightmapVsGdaldem(benchmark::State& state)
{
    Heightfield& field = MapFor(static_cast<int>(state.range(0)));
    Lightmap& lightmap = PrepareLightmap(field);
    const bool shadows = state.range(1) != 0;
    const int threads = static_cast<int>(state.range(2));
    const double gdaldem = GdaldemMsPerMpx(field);
    const int previousThreads = lightmap.lightingThreads;
    lightmap.lightingThreads = threads;
    std::vector<double> times;
    for (auto _ : state) {
        const double started = threads == 1 ? ThreadSeconds() : WallSeconds();
        lightmap.GenerateAll(shadows);
        times.push_back((threads == 1 ? ThreadSeconds() : WallSeconds()) - started);
    }
    lightmap.lightingThreads = previousThreads;
    std::sort(times.begin(), times.end());
    const double texels = static_cast<double>(lightmap.layerSize()) * lightmap.layerSize();
    const double ours = times[times.size() / 2] * 1e3 / (texels * 1e-6);
    state.counters["lightmap_ms_per_Mpx"] = ours;
    state.counters["gdaldem_ms_per_Mpx"] = gdaldem;
    state.counters["goal_ratio"] = !shadows ? 0.8 : threads == 1 ? 4.0 : 2.5;
    if (gdaldem > 0.0) {
        state.counters["ratio"] = ours / gdaldem;
    } else {
        state.SetLabel("gdaldem not found (gdal-bin): no ratio");
    }
}
BENCHMARK(BM_LightmapVsGdaldem)
    ->ArgsProduct({{0, 1}, {0}, {1}})
    ->ArgsProduct({{0, 1}, {1}, {1, 2}})
    ->ArgNames({"terrain", "shadows", "threads"})
    ->Unit(benchmark::kMillisecond);

// A 60 x 60 region at changing places, as a brush stroke relights.
void BM_LightmapUpdateRegion60(benchmark::State& state)
{
    Lightmap& lightmap = PrepareLightmap(MapFor(static_cast<int>(state.range(0))));
    const bool shadows = state.range(1) != 0;
    int step = 0;
    for (auto _ : state) {
        const int x = 100 + (step * 37) % 800, z = 100 + (step * 53) % 800;
        lightmap.UpdateRegion({x, z, x + 60, z + 60}, shadows);
        ++step;
    }
}
BENCHMARK(BM_LightmapUpdateRegion60)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

// One growth step of a raise stroke's undo entry on a 4097 map (lightmap
// 2048): the brush (radius 20) moves 3 cells per frame; every 400 steps a
// new stroke begins. Arg 0: a wandering stroke; 1: straight along the
// diagonal, whose bounding rectangle grows fastest.
void BM_UndoStrokeGrowth(benchmark::State& state)
{
    Heightfield& field = bench_terrain::SharedMap(4097, true);
    Lightmap& lightmap = bench_terrain::LayersOf(field).lightmap;
    if (lightmap.layerSize() < 2000) lightmap.ResetFlat(2048, 1);
    UndoStack undo;
    undo.setTerrain(&field, &bench_terrain::LayersOf(field));
    const bool diagonal = state.range(0) != 0;
    int step = 0;
    for (auto _ : state) {
        const int i = step % 400;
        const int stroke = step / 400;
        const float t = static_cast<float>(i) * 3.0f;
        const Vec3 p = diagonal ? Vec3{100.0f + (stroke % 3) * 50.0f + t * 0.7071f, 0.0f, 100.0f + t * 0.7071f}
                                : Vec3{500.0f + (stroke % 8) * 400.0f + t * 0.8f, 0.0f,
                                       600.0f + (stroke % 5) * 600.0f + 150.0f * std::sin(t * 0.01f)};
        undo.recordTerrain("raise", clampRect(brushRect(p, 20.0f), 4096, 0), i == 0);
        ++step;
    }
}
BENCHMARK(BM_UndoStrokeGrowth)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
