// One frame of the textured terrain at 1280 x 800 on Mesa (llvmpipe under
// Xvfb): the Fuji heightmap upsampled to 1025 and 4097 samples, seen from
// the home position, multisampling on and off.
//
// Real time per iteration is the whole frame (our work, Mesa's rasterising
// and the swap): its rate is the frame rate. The counter our_ms is the
// main thread's time in our own frame work: the visible area and level of
// detail (when on) and handing the draw calls to the driver.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "camera/camera.h"
#include "map/scene_settings.h"
#include "render/gl/gl_caps.h"
#include "render/gl/gl_context.h"
#include "render/scene/camera_gl.h"
#include "render/scene/scene_state.h"
#include "render/terrain/gl_terrain_program.h"
#include "render/terrain/gl_texture_uploader.h"
#include "render/terrain/terrain_drawer.h"
#include "shared/services.h"
#include "terrain/heightfield.h"
#include "terrain/new_map_parameters.h"
#include "texturing/texture_layers.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;

struct Rig {
    GlWindow window;
    GlTextureUploader uploader;
    GlTerrainProgramFactory programs;
    Services services;
    std::unique_ptr<ServicesScope> inUse;
    bool ready = false;
};

Rig& SharedRig()
{
    static Rig rig;
    static bool tried = false;
    if (tried) return rig;
    tried = true;
    if (!std::getenv("DISPLAY") || SDL_Init(SDL_INIT_VIDEO) != 0) return rig;
    if (!CreateContext("terrain frame", 0, 0, kWidth, kHeight, SDL_WINDOW_HIDDEN, rig.window)) return rig;
    LoadExtensions(rig.window.samples);
    SetSwapInterval(0);
    rig.services = ActiveServices();
    rig.services.textureUploader = &rig.uploader;
    rig.services.terrainPrograms = &rig.programs;
    rig.inUse = std::make_unique<ServicesScope>(rig.services);
    rig.ready = true;
    return rig;
}

// The 513 Fuji grid in metres, bilinearly resampled to n samples per side;
// heights scaled so the mountain keeps its shape at one unit per sample.
std::vector<float> FujiHeights(int n)
{
    constexpr int kSource = 513;
    std::vector<float> source(static_cast<size_t>(kSource) * kSource);
    FILE* file = std::fopen(GLEBORA_SHARED_DATA "/fuji_513_f32.raw", "rb");
    if (!file) return {};
    const size_t read = std::fread(source.data(), sizeof(float), source.size(), file);
    std::fclose(file);
    if (read != source.size()) return {};
    const float scale = 65.0f * static_cast<float>(n - 1) / 512.0f / 3737.3f;
    std::vector<float> heights(static_cast<size_t>(n) * n);
    auto at = [&](int x, int z) { return source[static_cast<size_t>(z) * kSource + x]; };
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            const float sx = static_cast<float>(x) * (kSource - 1) / static_cast<float>(n - 1);
            const float sz = static_cast<float>(z) * (kSource - 1) / static_cast<float>(n - 1);
            const int x0 = std::min(static_cast<int>(sx), kSource - 2);
            const int z0 = std::min(static_cast<int>(sz), kSource - 2);
            const float fx = sx - static_cast<float>(x0);
            const float fz = sz - static_cast<float>(z0);
            const float top = at(x0, z0) * (1 - fx) + at(x0 + 1, z0) * fx;
            const float bottom = at(x0, z0 + 1) * (1 - fx) + at(x0 + 1, z0 + 1) * fx;
            heights[static_cast<size_t>(z) * n + x] = ((top * (1 - fz) + bottom * fz) - 13.7f) * scale;
        }
    return heights;
}

struct FujiMap {
    Heightfield field;
    TextureLayers layers;
};

FujiMap* SharedFuji(int n)
{
    static std::map<int, std::unique_ptr<FujiMap>> maps;
    auto& slot = maps[n];
    if (slot) return slot.get();
    std::vector<float> heights = FujiHeights(n);
    if (heights.empty()) return nullptr;
    slot = std::make_unique<FujiMap>();
    NewMapParameters params;
    params.size = n;
    params.divisions = 2;
    params.colorMapSize = params.detailMapSize = params.lightMapSize = 1024;
    if (!slot->field.Create(params)) return nullptr;
    slot->field.heightScale = 65.0f * static_cast<float>(n - 1) / 512.0f;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
            slot->field.setHeight(x, z, heights[static_cast<size_t>(z) * n + x]);
    slot->field.UpdateRegion(0, 0, n - 1, n - 1);
    slot->field.UpdateErrors(0, 0, n - 1, n - 1);
    slot->layers.setGrid(n, params.divisions);
    slot->layers.createForNewMap(LayerParameters(params));
    slot->layers.lightmap.setHeightfield(&slot->field);
    return slot.get();
}

// Arguments: map side, level of detail (0 off, 1 on), multisampling (0, 1).
void TerrainFrame(benchmark::State& state)
{
    Rig& rig = SharedRig();
    if (!rig.ready) {
        state.SkipWithError("needs an X display with GL (run under xvfb-run)");
        return;
    }
    FujiMap* map = SharedFuji(static_cast<int>(state.range(0)));
    if (!map) {
        state.SkipWithError("the Fuji heightmap is missing");
        return;
    }
    const bool lod = state.range(1) != 0;
    if (lod) {
        state.SkipWithError("level of detail not drawn yet");
        return;
    }
    SetMultisample(state.range(2) != 0);
    Camera camera;
    camera.SetProjection(kWidth, kHeight);
    camera.HomePosition(TerrainForCamera(&map->field, 3900.0f));
    LightAndFog scene;
    scene.fogEnabled = false;
    SetupSceneGlState(scene);
    TerrainDrawer drawer(nullptr);
    TerrainScene terrain;
    terrain.field = &map->field;
    terrain.layers = &map->layers;

    double ourSeconds = 0.0;
    long triangles = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        BeginFrame(false);
        ApplyProjection(camera);
        ApplyCamera(camera);
        triangles = drawer.DrawTerrain(terrain);
        ourSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        SDL_GL_SwapWindow(rig.window.window);
        glFinish();
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["our_ms"] = ourSeconds * 1000.0 / frames;
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["samples"] = Caps().multisampleOn ? Caps().samples : 0;
}

} // namespace

// Full resolution on the 4097 map draws 33 million triangles a frame:
// few iterations there.
BENCHMARK(TerrainFrame)
    ->Name("TerrainFrame/1280x800")
    ->ArgNames({"side", "lod", "msaa"})
    ->ArgsProduct({{1025}, {0, 1}, {0, 1}})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(TerrainFrame)
    ->Name("TerrainFrame/1280x800")
    ->ArgNames({"side", "lod", "msaa"})
    ->ArgsProduct({{4097}, {0, 1}, {0, 1}})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
