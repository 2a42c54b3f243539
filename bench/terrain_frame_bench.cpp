// One frame of the textured terrain at 1280 x 800 on Mesa (llvmpipe under
// Xvfb): the Fuji heightmap upsampled to 1025 and 4097 samples, seen from
// the home position, multisampling on and off.
//
// Real time per iteration is the whole frame (our work, Mesa's rasterising
// and the swap): its rate is the frame rate. The counter our_ms is the
// main thread's time in our own frame work: the visible area and level of
// detail (when on) and handing the draw calls to the driver; lod_ms the
// visible area and level of detail alone.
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

#include "bench_gl.h"
#include "camera/camera.h"
#include "camera/lod_view.h"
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
#include "terrain/lod/terrain_lod.h"
#include "terrain/new_map_parameters.h"
#include "texturing/texture_layers.h"

namespace {

using bench_gl::FujiMap;
using bench_gl::Rig;
using bench_gl::SharedFuji;
using bench_gl::SharedRig;

constexpr int kWidth = 1280;
constexpr int kHeight = 800;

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
    TerrainLod& lod = map->field.lod();
    lod.lodEnabled = state.range(1) != 0;
    lod.SetLodDistance(TerrainLod::kDefaultSetting);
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
    terrain.lod = &lod;

    double ourSeconds = 0.0;
    double lodSeconds = 0.0;
    long triangles = 0;
    for (auto _ : state) {
        BeginFrame(false);
        ApplyProjection(camera);
        ApplyCamera(camera);
        const auto start = std::chrono::steady_clock::now();
        // The document's per-frame preparation: visible area, then blocks.
        const auto lodStart = std::chrono::steady_clock::now();
        lod.UpdateVisibleArea(LodViewOf(camera));
        lodSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - lodStart).count();
        triangles = drawer.DrawTerrain(terrain);
        ourSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        SDL_GL_SwapWindow(rig.window.window);
        glFinish();
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["our_ms"] = ourSeconds * 1000.0 / frames;
    state.counters["lod_ms"] = lodSeconds * 1000.0 / frames;
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["samples"] = Caps().multisampleOn ? Caps().samples : 0;
    lod.RestoreMorphedHeights();
}

} // namespace

// Full resolution on the 4097 map draws 33 million triangles a frame:
// few iterations there.
BENCHMARK(TerrainFrame)
    ->Name("TerrainFrame/1280x800")
    ->ArgNames({"side", "lod", "msaa"})
    ->ArgsProduct({{4097}, {1}, {0, 1}})
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(TerrainFrame)
    ->Name("TerrainFrame/1280x800")
    ->ArgNames({"side", "lod", "msaa"})
    ->ArgsProduct({{1025}, {0, 1}, {0, 1}})
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(TerrainFrame)
    ->Name("TerrainFrame/1280x800")
    ->ArgNames({"side", "lod", "msaa"})
    ->ArgsProduct({{4097}, {0}, {0, 1}})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
