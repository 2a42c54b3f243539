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
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include <libdeflate.h>
#include <zlib.h>

#include "bench_terrain.h"
#include "map/map_document.h"
#include "shared/background_tasks.h"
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

// The document's own step times of its last save or load as counters
// ("pictures_ms", "longest_picture_ms"): where the wall time went.
void addStepCounters(benchmark::State& state, const PhaseTimes& times)
{
    for (const PhaseTimes::Entry& entry : times.entries()) {
        if (entry.remark) continue;
        std::string name;
        for (char c : entry.name) {
            if (std::isalnum(static_cast<unsigned char>(c)))
                name += c;
            else if (!name.empty() && name.back() != '_')
                name += '_';
        }
        state.counters[name + "_ms"] = entry.ms;
    }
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

// A folder of this process under the temporary folder, removed with
// everything in it when the process ends: each run writes maps of several
// hundred megabytes, and runs are many.
fs::path scratchFolder(const std::string& prefix)
{
    struct Removed {
        std::vector<fs::path> folders;
        ~Removed()
        {
            std::error_code ignored;
            for (const fs::path& folder : folders)
                fs::remove_all(folder, ignored);
        }
    };
    static Removed removed;
    fs::path folder = fs::temp_directory_path() / (prefix + std::to_string(::getpid()));
    if (fs::create_directories(folder)) removed.folders.push_back(folder);
    return folder;
}

fs::path benchFolder()
{
    return scratchFolder("glebora-bench-map-");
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
    return scratchFolder("glebora-bench-painted-") / "painted.map";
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
        // Every picture written, as the first save of a session writes them.
        document.forgetSavedFiles();
        if (!document.Save(path.c_str())) state.SkipWithError("save failed");
        cpu = processCpuMs() - cpuBefore;
        peak = static_cast<double>(peakKiB() - before) / 1024.0;
    }
    g_paintedSaved = true;
    addStepCounters(state, document.fileTimes());
    state.counters["peak_MiB"] = peak;
    state.counters["all_threads_cpu_ms"] = cpu;
    state.counters["goal_ms"] = 1000;
}
BENCHMARK(BM_MapSave4097Painted_Goal1000ms)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Saving again after a brush stroke, as an artist does after every few:
// the painted map saved once (untimed, its wall time printed as
// full_save_ms), then a radius-20 stroke's change (a 41 x 41 patch of
// heights refreshed as a brush refreshes them, and a 41 x 41 patch of
// colour inside one tile), then the timed save. Only the heightmap and that
// tile are written again: pictures_written and pictures_kept say so. With
// heights:0 the stroke paints colour only (the Paint tool), and the
// heightmap stays too. The change is taken back afterwards, so the other
// benchmarks see the map as it was.
void BM_MapResave4097Painted(benchmark::State& state)
{
    MapDocument& document = paintedDocument();
    const fs::path folder = paintedMapPath().parent_path() / "resave";
    fs::create_directories(folder);
    const std::string path = (folder / "painted.map").string();
    Heightfield& field = document.heightfield();
    TextureLayer& colour = document.layers().colourMap;
    const int radius = 20;
    const int cx = 1500;
    const int cz = 2100;
    const int tileIndex = 5;
    const int pixelCentre = colour.tileSize() / 2;
    std::vector<float> heights;
    for (int z = cz - radius; z <= cz + radius; ++z)
        for (int x = cx - radius; x <= cx + radius; ++x)
            heights.push_back(field.height(x, z));
    const std::vector<uint8_t> tile(colour.tile(tileIndex), colour.tile(tileIndex) + colour.tileBytes());

    const bool moveHeights = state.range(0) != 0;
    auto setPatch = [&](bool stroke) {
        size_t i = 0;
        for (int z = cz - radius; z <= cz + radius; ++z) {
            for (int x = cx - radius; x <= cx + radius; ++x, ++i) {
                const float d2 = static_cast<float>((x - cx) * (x - cx) + (z - cz) * (z - cz));
                const float raise = stroke && moveHeights ? std::max(0.0f, 1.0f - d2 / (radius * radius)) * 2.0f : 0.0f;
                field.setHeight(x, z, heights[i] + raise);
            }
        }
        field.UpdateRegion(cx - radius, cz - radius, cx + radius, cz + radius);
        field.UpdateErrors(cx - radius, cz - radius, cx + radius, cz + radius);
        uint8_t* pixels = colour.tile(tileIndex);
        std::copy(tile.begin(), tile.end(), pixels);
        if (stroke) {
            const int bytes = colour.bytesPerPixel();
            for (int y = pixelCentre - radius; y <= pixelCentre + radius; ++y)
                for (int x = pixelCentre - radius; x <= pixelCentre + radius; ++x)
                    pixels[(static_cast<size_t>(y) * colour.tileSize() + x) * bytes] = 200;
        }
        colour.uploadTile(tileIndex);
    };

    double fullMs = 0;
    MapDocument::SaveCounts counts;
    for (auto _ : state) {
        state.PauseTiming();
        document.forgetSavedFiles();
        const auto start = std::chrono::steady_clock::now();
        if (!document.Save(path.c_str())) state.SkipWithError("first save failed");
        fullMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        setPatch(true);
        state.ResumeTiming();
        if (!document.Save(path.c_str())) state.SkipWithError("save failed");
        state.PauseTiming();
        counts = document.lastSaveCounts();
        setPatch(false);
        state.ResumeTiming();
    }
    addStepCounters(state, document.fileTimes());
    state.counters["full_save_ms"] = fullMs;
    state.counters["pictures_written"] = counts.picturesWritten;
    state.counters["pictures_kept"] = counts.picturesKept;
    // Nothing else keeps a record of this folder's files.
    document.forgetSavedFiles();
}
BENCHMARK(BM_MapResave4097Painted)
    ->ArgName("heights")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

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
        addStepCounters(state, document->fileTimes());
        document.reset();
        state.ResumeTiming();
    }
    state.counters["peak_MiB"] = peak;
    state.counters["all_threads_cpu_ms"] = cpu;
    state.counters["goal_ms"] = 800;
}
BENCHMARK(BM_MapLoad4097Painted_Goal800ms)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The zlib work inside the painted map's files, alone: every picture's
// compressed stream (the IDAT data) is inflated back to the filtered rows
// before timing, then deflated again at the writer's settings (level 1,
// filtered strategy, 32 KiB window, memory level 8) on every core, and the
// result is checked byte for byte against the file. Because the files must
// stay byte-identical, this is work no faster save can skip: the sum of
// the streams' CPU time shared over the cores (or the longest stream, if
// larger) is the floor under BM_MapSave4097Painted_Goal1000ms, printed as
// floor_ms. The inflate pair does the same for loading.
namespace zlib_floor {

struct Stream {
    std::string compressed; // the IDAT data of one file
    std::vector<unsigned char> filtered;
};

uint32_t bigEndian32(const unsigned char* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

std::string idatData(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string data;
    size_t position = 8;
    while (position + 12 <= bytes.size()) {
        const auto* chunk = reinterpret_cast<const unsigned char*>(bytes.data()) + position;
        const uint32_t length = bigEndian32(chunk);
        if (position + 12 + length > bytes.size()) break;
        if (std::memcmp(chunk + 4, "IDAT", 4) == 0) data.append(bytes, position + 8, length);
        position += 12 + size_t(length);
    }
    return data;
}

bool inflateAll(const std::string& compressed, std::vector<unsigned char>& out)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    int result = Z_OK;
    unsigned char buffer[1 << 16];
    while (result == Z_OK) {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        if (!out.empty() || stream.avail_out != sizeof buffer)
            out.insert(out.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END;
}

// Every picture of the painted map, saved by this process.
const std::vector<Stream>* paintedStreams()
{
    static std::vector<Stream> streams;
    if (!streams.empty()) return &streams;
    const fs::path map = paintedMapPath();
    if (!g_paintedSaved) {
        if (!paintedDocument().Save(map.string().c_str())) return nullptr;
        g_paintedSaved = true;
    }
    const std::string stem = map.stem().string();
    for (const fs::directory_entry& entry : fs::directory_iterator(map.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".png" || name.rfind(stem, 0) != 0) continue;
        Stream stream;
        stream.compressed = idatData(entry.path());
        if (!inflateAll(stream.compressed, stream.filtered)) return nullptr;
        streams.push_back(std::move(stream));
    }
    return &streams;
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Runs work(i) for every stream on every core; the CPU time of each.
template <class Work> std::vector<double> onEveryCore(size_t count, Work&& work)
{
    std::vector<double> cpuMs(count, 0.0);
    std::vector<BackgroundTasks::Task> tasks;
    for (size_t i = 0; i < count; ++i) {
        tasks.emplace_back([&, i] {
            const double before = threadCpuMs();
            work(i);
            cpuMs[i] = threadCpuMs() - before;
        });
    }
    BackgroundTasks running(std::move(tasks));
    for (size_t i = 0; i < count; ++i)
        running.wait(i);
    return cpuMs;
}

void reportFloor(benchmark::State& state, const std::vector<double>& cpuMs, const char* cpuName = "zlib_cpu_ms")
{
    double sum = 0.0;
    double longest = 0.0;
    for (double ms : cpuMs) {
        sum += ms;
        longest = std::max(longest, ms);
    }
    const int cores = BackgroundTasks::DefaultThreadCount();
    state.counters[cpuName] = sum;
    state.counters["longest_stream_ms"] = longest;
    state.counters["floor_ms"] = std::max(sum / cores, longest);
}

} // namespace zlib_floor

void BM_MapSave4097Painted_DeflateFloor(benchmark::State& state)
{
    const std::vector<zlib_floor::Stream>* streams = zlib_floor::paintedStreams();
    if (!streams) {
        state.SkipWithError("the painted map could not be saved and read back");
        return;
    }
    std::vector<std::vector<unsigned char>> outputs(streams->size());
    std::vector<double> cpuMs;
    for (auto _ : state) {
        cpuMs = zlib_floor::onEveryCore(streams->size(), [&](size_t i) {
            const std::vector<unsigned char>& in = (*streams)[i].filtered;
            std::vector<unsigned char>& out = outputs[i];
            out.resize(compressBound(static_cast<uLong>(in.size())));
            z_stream stream{};
            deflateInit2(&stream, 1, Z_DEFLATED, 15, 8, Z_FILTERED);
            stream.next_in = const_cast<Bytef*>(in.data());
            stream.avail_in = static_cast<uInt>(in.size());
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, Z_FINISH);
            out.resize(stream.total_out);
            deflateEnd(&stream);
        });
    }
    for (size_t i = 0; i < streams->size(); ++i) {
        const std::string& file = (*streams)[i].compressed;
        if (outputs[i].size() != file.size() || std::memcmp(outputs[i].data(), file.data(), file.size()) != 0) {
            state.SkipWithError("the deflated stream differs from the saved file's");
            return;
        }
    }
    zlib_floor::reportFloor(state, cpuMs);
}
BENCHMARK(BM_MapSave4097Painted_DeflateFloor)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Every painted stream inflated by inflateOne(compressed, out) on every
// core, into buffers touched beforehand (the floor counts the inflating
// only), checked against the rows the writer compressed.
template <class Inflate> void inflateFloor(benchmark::State& state, const char* cpuCounter, Inflate&& inflateOne)
{
    const std::vector<zlib_floor::Stream>* streams = zlib_floor::paintedStreams();
    if (!streams) {
        state.SkipWithError("the painted map could not be saved and read back");
        return;
    }
    std::vector<std::vector<unsigned char>> outputs(streams->size());
    for (size_t i = 0; i < streams->size(); ++i)
        outputs[i].assign((*streams)[i].filtered.size(), 0);
    std::vector<double> cpuMs;
    for (auto _ : state) {
        cpuMs = zlib_floor::onEveryCore(streams->size(),
                                        [&](size_t i) { inflateOne((*streams)[i].compressed, outputs[i]); });
    }
    bool same = true;
    for (size_t i = 0; i < streams->size(); ++i)
        same = same && outputs[i] == (*streams)[i].filtered;
    if (!same) state.SkipWithError("the inflated rows differ");
    zlib_floor::reportFloor(state, cpuMs, cpuCounter);
}

void BM_MapLoad4097Painted_InflateFloor(benchmark::State& state)
{
    inflateFloor(state, "zlib_cpu_ms", [](const std::string& in, std::vector<unsigned char>& out) {
        z_stream stream{};
        inflateInit(&stream);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        stream.avail_in = static_cast<uInt>(in.size());
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        inflate(&stream, Z_FINISH);
        inflateEnd(&stream);
    });
}
BENCHMARK(BM_MapLoad4097Painted_InflateFloor)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The same streams inflated whole by libdeflate, as the map reader does
// with the files it writes: the floor under BM_MapLoad4097Painted_Goal800ms.
void BM_MapLoad4097Painted_LibdeflateFloor(benchmark::State& state)
{
    inflateFloor(state, "libdeflate_cpu_ms", [](const std::string& in, std::vector<unsigned char>& out) {
        libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
        const bool ok = decompressor && libdeflate_zlib_decompress(decompressor, in.data(), in.size(), out.data(),
                                                                   out.size(), nullptr) == LIBDEFLATE_SUCCESS;
        libdeflate_free_decompressor(decompressor);
        if (!ok) out.clear();
    });
}
BENCHMARK(BM_MapLoad4097Painted_LibdeflateFloor)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
