// The level of detail for one frame: visible area, patch trees,
// geomorphing and emission, over fractal maps split into 4 x 4 patches, for
// a 1280 x 800 view. The counters compare the triangles emitted with the
// triangles the same view draws at full resolution (two per visible cell).
#include "bench_terrain.h"
#include "camera/camera.h"
#include "camera/lod_view.h"
#include "terrain/lod/terrain_lod.h"

#include <benchmark/benchmark.h>

namespace {

enum Where { kGround = 0, kHighAbove = 1 };

LodView viewOver(const Heightfield& field, Where where)
{
    const float mid = static_cast<float>(field.size() - 1) / 2.0f;
    const float ground = field.GetHeight(mid, mid);
    Camera camera;
    camera.SetProjection(1280, 800);
    if (where == kGround) {
        camera.position = {mid, ground + 2.0f, mid};
        camera.LookAt({mid + 500.0f, ground, mid + 180.0f}, {0.0f, 1.0f, 0.0f});
    } else {
        camera.position = {mid, static_cast<float>(field.maxHeight()) + 1500.0f, mid - 900.0f};
        camera.LookAt({mid, 0.0f, mid}, {0.0f, 1.0f, 0.0f});
    }
    return LodViewOf(camera);
}

void BM_LodUpdateVisibleAreaAndBuild(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const Where where = static_cast<Where>(state.range(1));
    Heightfield& field = bench_terrain::SharedMap(n, true);
    TerrainLod& lod = field.lod();
    lod.SetLodDistance(TerrainLod::kDefaultSetting);
    const LodView view = viewOver(field, where);
    for (auto _ : state) {
        lod.UpdateVisibleArea(view);
        benchmark::DoNotOptimize(lod.vertices().data());
    }
    long triangles = 0;
    ForEachLodTriangle(lod, [&](int, int, int) { ++triangles; });
    long fullResolution = 0;
    for (int row = lod.firstVisibleRow(); row <= lod.lastVisibleRow(); ++row) {
        const RowSpan span = lod.rowSpan(row);
        if (span.right >= span.left) fullResolution += 2L * (span.right - span.left + 1);
    }
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["full_res_triangles"] = static_cast<double>(fullResolution);
    state.counters["fewer_x"] =
        triangles > 0 ? static_cast<double>(fullResolution) / static_cast<double>(triangles) : 0.0;
    state.counters["vertices"] = lod.lodVertexCount();
    lod.RestoreMorphedHeights();
}
BENCHMARK(BM_LodUpdateVisibleAreaAndBuild)
    ->Args({1025, kGround})
    ->Args({4097, kGround})
    ->Args({4097, kHighAbove})
    ->ArgNames({"n", "high"})
    ->Unit(benchmark::kMicrosecond);

} // namespace
