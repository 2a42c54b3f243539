// One frame of a Raise stroke at radius 20 on a 4097 map whose lightmap
// casts shadows (1024 texels, 4 x 4 tiles), the brush moving 3 cells a
// frame as a steady drag does. The parts, each alone, then the whole:
//   Tool          the Raise kernel over the brush square (with the height
//                 refresh it ends with)
//   TerrainRefresh the refresh alone: UpdateRegion and UpdateErrors
//   UndoGrow      the stroke's history entry growing by the new square
//   LightmapLive  the paced relight of the changed ground, no shadows
//   TextureUpload the lightmap tiles the relight touched, sent to GL and
//                 blurred (needs an X display; Mesa's software GL there)
//   ToolUpdate    ToolController::update for the frame: all of the above
//                 but the upload, as the editor runs it
// The map has no level-of-detail refresh yet: the heights grid is what is
// drawn.
#include "bench_terrain.h"

#include "camera/camera.h"
#include "props/property_table.h"
#include "render/gl/gl_caps.h"
#include "render/gl/gl_context.h"
#include "render/gl/render_target.h"
#include "render/terrain/gl_texture_uploader.h"
#include "render/terrain/texture_blur.h"
#include "shared/services.h"
#include "shared/grid_rect.h"
#include "shared/input_state.h"
#include "tools/terraform.h"
#include "tools/tool_controller.h"
#include "tools/undo_stack.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int kSide = 4097;
constexpr float kRadius = 20.0f;

Heightfield& StrokeMap()
{
    return bench_terrain::SharedMap(kSide, true);
}

TextureLayers& StrokeLayers()
{
    static TextureLayers* layers = nullptr;
    if (!layers) {
        Heightfield& field = StrokeMap();
        layers = new TextureLayers();
        layers->lightmap.setHeightfield(&field);
        layers->setGrid(field.size(), field.divisions);
        NewLayerParameters params;
        params.colorMapSize = params.detailMapSize = params.lightMapSize = 1024;
        layers->createForNewMap(params);
        layers->lightmap.enableShadows = true;
    }
    return *layers;
}

// The brush point of frame i: a drag across the middle of the map,
// 3 cells a frame, turning back before the edge.
Vec3 BrushAt(int i)
{
    const Heightfield& field = StrokeMap();
    const float x = 1000.0f + static_cast<float>((i * 3) % 2000);
    const float z = 2048.0f + static_cast<float>((i * 7) % 40);
    return {x, field.GetHeight(x, z), z};
}

float FrameAmount()
{
    return 1.0f / 60.0f * 0.25f * 100.0f;
}

void BM_StrokeFrame_Tool(benchmark::State& state)
{
    Heightfield& field = StrokeMap();
    int i = 0;
    // Raise and then lower by the same amount: the ground stays where it was.
    for (auto _ : state) {
        Vec3 p = BrushAt(i / 2);
        Raise(field, p, kRadius, 1.0f, (i % 2) ? -FrameAmount() : FrameAmount());
        ++i;
    }
}
BENCHMARK(BM_StrokeFrame_Tool)->Unit(benchmark::kMicrosecond);

void BM_StrokeFrame_TerrainRefresh(benchmark::State& state)
{
    Heightfield& field = StrokeMap();
    int i = 0;
    for (auto _ : state) {
        const GridRect r = clampRect(brushRect(BrushAt(i++), kRadius), kSide - 1, 0);
        field.UpdateRegion(r.left, r.top, r.right, r.bottom);
        field.UpdateErrors(r.left, r.top, r.right, r.bottom);
    }
}
BENCHMARK(BM_StrokeFrame_TerrainRefresh)->Unit(benchmark::kMicrosecond);

void BM_StrokeFrame_UndoGrow(benchmark::State& state)
{
    Heightfield& field = StrokeMap();
    TextureLayers& layers = StrokeLayers();
    UndoStack history;
    history.setTerrain(&field, &layers);
    int i = 0;
    for (auto _ : state) {
        // A stroke of 60 frames, then a new one: entries stay stroke-sized.
        const bool newStroke = i % 60 == 0;
        history.recordTerrain("raise", clampRect(brushRect(BrushAt(i++), kRadius), kSide - 1, 0), newStroke);
    }
}
BENCHMARK(BM_StrokeFrame_UndoGrow)->Unit(benchmark::kMicrosecond);

void BM_StrokeFrame_LightmapLive(benchmark::State& state)
{
    TextureLayers& layers = StrokeLayers();
    int i = 0;
    for (auto _ : state) {
        const GridRect changed = clampRect(brushRect(BrushAt(i++), kRadius), kSide - 1, 0);
        layers.lightmap.UpdateRegion(layers.lightmap.AffectedBy(changed), false);
    }
}
BENCHMARK(BM_StrokeFrame_LightmapLive)->Unit(benchmark::kMicrosecond);

// The same relight with shadows: what the release of a stroke costs per
// frame's worth of ground (not paced, runs once per stroke).
void BM_StrokeFrame_ReleaseWithShadows(benchmark::State& state)
{
    TextureLayers& layers = StrokeLayers();
    int i = 0;
    for (auto _ : state) {
        const GridRect changed = clampRect(brushRect(BrushAt(i++), kRadius), kSide - 1, 0);
        layers.lightmap.UpdateRegion(layers.lightmap.AffectedBy(changed), true);
    }
}
BENCHMARK(BM_StrokeFrame_ReleaseWithShadows)->Unit(benchmark::kMicrosecond);

void BM_StrokeFrame_ToolUpdate(benchmark::State& state)
{
    Heightfield& field = StrokeMap();
    TextureLayers& layers = StrokeLayers();
    PropertyTable settings{200};
    Camera camera;
    ToolController tools(settings, camera);
    tools.setMap(&field, &layers);
    tools.selectDefaultTool();
    tools.radius = kRadius;
    tools.strength = 0.5f;
    tools.softness = 1.0f;
    InputState input;
    input.pressButton(MouseLeft, false);
    ToolFrame frame;
    frame.dt = 1.0f / 60.0f;
    frame.fps = 60.0f;
    frame.mouseInView = true;
    frame.pick.onTerrain = frame.pick.surfaceHit = true;
    int i = 0;
    for (auto _ : state) {
        // A stroke is 60 frames; the release (relight with shadows) is
        // outside the measured frame.
        if (i % 60 == 59) {
            state.PauseTiming();
            input.releaseButton(MouseLeft);
            tools.update(input, frame);
            tools.undoStack.undo();
            input.pressButton(MouseLeft, false);
            state.ResumeTiming();
        }
        frame.pick.point = BrushAt(i++);
        tools.update(input, frame);
        input.endFrame();
    }
    input.releaseButton(MouseLeft);
    tools.update(input, frame);
    while (tools.undoStack.position() > 0)
        tools.undoStack.undo();
}
BENCHMARK(BM_StrokeFrame_ToolUpdate)->Unit(benchmark::kMicrosecond);

// Upload and blur of the lightmap tiles a frame's relight touches, through
// the editor's GL uploader.
void BM_StrokeFrame_TextureUpload(benchmark::State& state)
{
    if (!std::getenv("DISPLAY") || SDL_Init(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("needs an X display (run under xvfb-run)");
        return;
    }
    GlWindow window;
    if (!CreateContext("stroke bench", 0, 0, 64, 64, SDL_WINDOW_HIDDEN, window)) {
        state.SkipWithError("no GL context");
        SDL_Quit();
        return;
    }
    LoadExtensions(window.samples);
    {
        auto first = std::make_unique<RenderTarget>();
        auto second = std::make_unique<RenderTarget>();
        first->Create(128, 128, false);
        second->Create(128, 128, false);
        GlTextureUploader uploader(BlurTargets{first.get(), second.get()});
        ServiceOverride useGl(&Services::textureUploader, &uploader);
        TextureLayers& layers = StrokeLayers();
        layers.lightmap.rebuildTextures();
        int i = 0;
        for (auto _ : state) {
            const GridRect changed = clampRect(brushRect(BrushAt(i++), kRadius), kSide - 1, 0);
            layers.lightmap.RefreshTiles(layers.lightmap.AffectedBy(changed));
        }
        ReleaseBlurProgram();
    }
    DestroyContext(window);
    SDL_Quit();
}
BENCHMARK(BM_StrokeFrame_TextureUpload)->Unit(benchmark::kMicrosecond);

} // namespace
