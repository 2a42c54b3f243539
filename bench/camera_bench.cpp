// One frame of camera movement: keys, mouse look or an Alt orbit, ground
// following over a 1025 fractal map, the inverse and the frustum refresh.
#include "bench_terrain.h"
#include "camera/camera.h"
#include "shared/input_state.h"

#include <benchmark/benchmark.h>

#include <array>

namespace {

void BM_CameraUpdate(benchmark::State& state)
{
    const bool orbit = state.range(0) != 0;
    Heightfield& field = bench_terrain::SharedMap(1025, true);
    CameraTerrain terrain = TerrainForCamera(&field, 3900.0f);
    Camera camera;
    camera.SetProjection(1280, 800);
    camera.position = {512.0f, 80.0f, 700.0f};
    camera.LookAt({512.0f, 30.0f, 512.0f}, {0.0f, 1.0f, 0.0f});
    camera.focusPoint = {512.0f, field.GetHeight(512.0f, 512.0f), 512.0f};
    camera.stickToGround = false;

    // A few distinct frames, so every step has varying work to do.
    std::array<InputState, 4> frames;
    for (size_t i = 0; i < frames.size(); ++i) {
        InputState& input = frames[i];
        input.mouseX = 640;
        input.mouseY = 400;
        input.mouseDx = static_cast<int>(i) * 3 - 4;
        input.mouseDy = static_cast<int>(i % 2) * 2 - 1;
        if (orbit) {
            input.pressKey(vk::Alt);
            input.buttonDown[MouseLeft] = true;
        } else {
            input.buttonDown[MouseMiddle] = true;
            input.pressKey('E');
            if (i == 2) input.pressKey(vk::Shift);
            if (i == 3) input.wheel = kWheelNotch;
        }
    }
    size_t i = 0;
    for (auto _ : state) {
        camera.Update(frames[i++ & 3], 1.0f / 60.0f, terrain);
        benchmark::DoNotOptimize(camera.frustum.points);
    }
}
BENCHMARK(BM_CameraUpdate)->Arg(0)->Arg(1)->ArgName("orbit")->Unit(benchmark::kNanosecond);

} // namespace
