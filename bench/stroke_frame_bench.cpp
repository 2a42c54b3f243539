// One frame of a Raise stroke at radius 20 on a 4097 map whose lightmap
// casts shadows (1024 texels, 4 x 4 tiles), the brush moving 3 cells a
// frame as a steady drag does. The parts, each alone, then the whole:
//   Tool          the Raise kernel over the brush square (with the height
//                 refresh it ends with)
//   TerrainRefresh the refresh alone: UpdateRegion and UpdateErrors
//   UndoGrow      the stroke's history entry growing by the new square
//   LightmapLive  the paced relight of the changed ground, no shadows
//   LodRefresh    the level of detail rebuilt over the new heights for a
//                 1280 x 800 view of the stroke (every frame rebuilds it)
//   TextureUpload the lightmap tiles the relight touched, sent to GL and
//                 blurred (needs an X display; Mesa's software GL there)
//   ToolUpdate    ToolController::update for the frame: tool, refresh,
//                 undo and live relight, as the editor runs it
//   Total_Goal4ms ToolController::update with the GL uploader in place
//                 (so the relit tiles are uploaded and blurred) and the
//                 level-of-detail rebuild: all of our own CPU work of one
//                 stroke frame before drawing; the goal is 4 ms at most.
// Then a whole stroke as the user sees it: StrokeFrames/Fuji4097 drags
// Raise for 100 frames over the Fuji map in a 1280 x 800 window, each frame
// the tool, the level of detail, the drawing and the swap (needs an X
// display); it reports the frame rate and the slowest frame.
#include "bench_gl.h"
#include "bench_terrain.h"

#include "camera/camera.h"
#include "camera/lod_view.h"
#include "map/scene_settings.h"
#include "props/property_table.h"
#include "render/gl/gl_caps.h"
#include "render/gl/gl_context.h"
#include "render/gl/render_target.h"
#include "render/scene/camera_gl.h"
#include "render/scene/scene_state.h"
#include "render/terrain/gl_texture_uploader.h"
#include "render/terrain/terrain_drawer.h"
#include "render/terrain/texture_blur.h"
#include "shared/grid_rect.h"
#include "shared/input_state.h"
#include "shared/services.h"
#include "terrain/lod/terrain_lod.h"
#include "tools/terraform.h"
#include "tools/tool_controller.h"
#include "tools/undo_stack.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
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

// The editor's uploader with its two blur targets, on the shared hidden
// window's context; null when there is no display.
struct BlurredUploads {
    std::unique_ptr<RenderTarget> first = std::make_unique<RenderTarget>();
    std::unique_ptr<RenderTarget> second = std::make_unique<RenderTarget>();
    std::unique_ptr<GlTextureUploader> uploader;
    BlurredUploads()
    {
        first->Create(128, 128, false);
        second->Create(128, 128, false);
        uploader = std::make_unique<GlTextureUploader>(BlurTargets{first.get(), second.get()});
    }
};

// A view of the stroke from above and behind, as a user watches a drag.
Camera StrokeCamera(Vec3 target)
{
    Camera camera;
    camera.SetProjection(1280, 800);
    camera.position = {target.x, target.y + 150.0f, target.z - 250.0f};
    camera.LookAt(target, {0.0f, 1.0f, 0.0f});
    return camera;
}

void BM_StrokeFrame_LodRefresh(benchmark::State& state)
{
    Heightfield& field = StrokeMap();
    TerrainLod& lod = field.lod();
    lod.lodEnabled = true;
    lod.SetLodDistance(TerrainLod::kDefaultSetting);
    Camera camera = StrokeCamera(BrushAt(300));
    const LodView view = LodViewOf(camera);
    for (auto _ : state) {
        lod.UpdateVisibleArea(view);
        benchmark::DoNotOptimize(lod.vertices().data());
    }
    lod.RestoreMorphedHeights();
}
BENCHMARK(BM_StrokeFrame_LodRefresh)->Unit(benchmark::kMicrosecond);

// Upload and blur of the lightmap tiles a frame's relight touches, through
// the editor's GL uploader.
void BM_StrokeFrame_TextureUpload(benchmark::State& state)
{
    if (!bench_gl::SharedRig().ready) {
        state.SkipWithError("needs an X display with GL (run under xvfb-run)");
        return;
    }
    {
        BlurredUploads gl;
        ServiceOverride useGl(&Services::textureUploader, gl.uploader.get());
        TextureLayers& layers = StrokeLayers();
        layers.lightmap.rebuildTextures();
        int i = 0;
        for (auto _ : state) {
            const GridRect changed = clampRect(brushRect(BrushAt(i++), kRadius), kSide - 1, 0);
            layers.lightmap.RefreshTiles(layers.lightmap.AffectedBy(changed));
        }
        glFinish();
        layers.lightmap.rebuildTextures();
    }
    ReleaseBlurProgram();
}
BENCHMARK(BM_StrokeFrame_TextureUpload)->Unit(benchmark::kMicrosecond);

// A Raise drag as the editor's frame runs it, over `frames` frames per
// stroke: the button held and the pick moving, the release outside the
// measured frames, every stroke undone afterwards.
class ScriptedStroke {
public:
    ScriptedStroke(Heightfield& field, TextureLayers& layers) : m_tools(m_settings, m_camera)
    {
        m_tools.setMap(&field, &layers);
        m_tools.selectDefaultTool();
        m_tools.radius = kRadius;
        m_tools.strength = 0.5f;
        m_tools.softness = 1.0f;
        m_frame.dt = 1.0f / 60.0f;
        m_frame.fps = 60.0f;
        m_frame.mouseInView = true;
        m_frame.pick.onTerrain = m_frame.pick.surfaceHit = true;
    }
    ~ScriptedStroke()
    {
        release();
        while (m_tools.undoStack.position() > 0)
            m_tools.undoStack.undo();
    }
    void frame(Vec3 pick, float dt)
    {
        if (!m_input.buttonDown[MouseLeft]) m_input.pressButton(MouseLeft, false);
        m_frame.dt = dt;
        m_frame.fps = dt > 0.0f ? 1.0f / dt : 60.0f;
        m_frame.pick.point = pick;
        m_tools.update(m_input, m_frame);
        m_input.endFrame();
    }
    // Button up: the stroke's ground relit with shadows.
    void release()
    {
        if (!m_input.buttonDown[MouseLeft]) return;
        m_input.releaseButton(MouseLeft);
        m_tools.update(m_input, m_frame);
        m_input.endFrame();
    }
    void undoAll()
    {
        while (m_tools.undoStack.position() > 0)
            m_tools.undoStack.undo();
    }

private:
    PropertyTable m_settings{200};
    Camera m_camera;
    ToolController m_tools;
    InputState m_input;
    ToolFrame m_frame;
};

void BM_StrokeFrame_Total_Goal4ms(benchmark::State& state)
{
    if (!bench_gl::SharedRig().ready) {
        state.SkipWithError("needs an X display with GL (run under xvfb-run)");
        return;
    }
    Heightfield& field = StrokeMap();
    TextureLayers& layers = StrokeLayers();
    TerrainLod& lod = field.lod();
    lod.lodEnabled = true;
    lod.SetLodDistance(TerrainLod::kDefaultSetting);
    const LodView view = LodViewOf(StrokeCamera(BrushAt(300)));
    {
        BlurredUploads gl;
        ServiceOverride useGl(&Services::textureUploader, gl.uploader.get());
        layers.lightmap.rebuildTextures();
        ScriptedStroke stroke(field, layers);
        int i = 0;
        for (auto _ : state) {
            // A stroke is 60 frames; the release (relight with shadows) and
            // the undo are outside the measured frame.
            if (i % 60 == 59) {
                state.PauseTiming();
                stroke.release();
                stroke.undoAll();
                state.ResumeTiming();
            }
            stroke.frame(BrushAt(i++), 1.0f / 60.0f);
            lod.UpdateVisibleArea(view);
        }
        glFinish();
    }
    lod.RestoreMorphedHeights();
    layers.lightmap.rebuildTextures();
    ReleaseBlurProgram();
}
BENCHMARK(BM_StrokeFrame_Total_Goal4ms)->Unit(benchmark::kMicrosecond);

// 100 frames of a Raise drag over the Fuji map at 4097, drawn in a
// 1280 x 800 window from the home position (Mesa's software GL): each
// frame the tool with the GL uploader (relit tiles uploaded and blurred),
// the level of detail, the terrain drawn, the swap. The pick is scripted:
// 3 cells a frame across the mountain's flank. Real time per iteration is
// the whole stroke; the counters give the frame rate, the slowest frame and
// the release that relights the stroke with shadows.
void StrokeFrames(benchmark::State& state)
{
    bench_gl::Rig& rig = bench_gl::SharedRig();
    if (!rig.ready) {
        state.SkipWithError("needs an X display with GL (run under xvfb-run)");
        return;
    }
    bench_gl::FujiMap* map = bench_gl::SharedFuji(4097);
    if (!map) {
        state.SkipWithError("the Fuji heightmap is missing");
        return;
    }
    constexpr int kFrames = 100;
    Heightfield& field = map->field;
    TextureLayers& layers = map->layers;
    layers.lightmap.enableShadows = true;
    TerrainLod& lod = field.lod();
    lod.lodEnabled = true;
    lod.SetLodDistance(TerrainLod::kDefaultSetting);
    SetMultisample(false);
    Camera camera;
    camera.SetProjection(1280, 800);
    camera.HomePosition(TerrainForCamera(&field, 3900.0f));
    LightAndFog scene;
    scene.fogEnabled = false;
    SetupSceneGlState(scene);
    TerrainDrawer drawer(nullptr);
    TerrainScene terrain;
    terrain.field = &field;
    terrain.layers = &layers;
    terrain.lod = &lod;

    double slowest = 0.0;
    double frameSeconds = 0.0;
    double releaseSeconds = 0.0;
    double ourSeconds = 0.0;
    {
        BlurredUploads gl;
        ServiceOverride useGl(&Services::textureUploader, gl.uploader.get());
        layers.lightmap.rebuildTextures();
        using Clock = std::chrono::steady_clock;
        auto drawFrame = [&] {
            BeginFrame(false);
            ApplyProjection(camera);
            ApplyCamera(camera);
            lod.UpdateVisibleArea(LodViewOf(camera));
            drawer.DrawTerrain(terrain);
            SDL_GL_SwapWindow(rig.window.window);
            glFinish();
        };
        drawFrame(); // textures made, caches warm
        ScriptedStroke stroke(field, layers);
        for (auto _ : state) {
            float dt = 1.0f / 60.0f;
            for (int f = 0; f < kFrames; ++f) {
                const float x = 1500.0f + 3.0f * static_cast<float>(f);
                const float z = 2300.0f;
                const auto start = Clock::now();
                stroke.frame({x, field.GetHeight(x, z), z}, dt);
                const auto toolDone = Clock::now();
                drawFrame();
                const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
                ourSeconds += std::chrono::duration<double>(toolDone - start).count();
                frameSeconds += seconds;
                slowest = std::max(slowest, seconds);
                dt = static_cast<float>(seconds);
            }
            const auto start = Clock::now();
            stroke.release();
            drawFrame();
            releaseSeconds += std::chrono::duration<double>(Clock::now() - start).count();
            state.PauseTiming();
            stroke.undoAll();
            state.ResumeTiming();
        }
        layers.lightmap.rebuildTextures();
    }
    ReleaseBlurProgram();
    lod.RestoreMorphedHeights();
    const double strokes = static_cast<double>(state.iterations());
    state.counters["fps"] = frameSeconds > 0.0 ? kFrames * strokes / frameSeconds : 0.0;
    state.counters["slowest_ms"] = slowest * 1000.0;
    state.counters["tool_ms"] = ourSeconds * 1000.0 / (kFrames * strokes);
    state.counters["release_ms"] = releaseSeconds * 1000.0 / strokes;
}
BENCHMARK(StrokeFrames)
    ->Name("StrokeFrames/Fuji4097/100frames")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
