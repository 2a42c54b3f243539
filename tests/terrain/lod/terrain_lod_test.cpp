#include "terrain/lod/terrain_lod.h"

#include "lod_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

using namespace lod_test;

namespace {

int CountMorphed(const Heightfield& field)
{
    int moved = 0;
    const size_t samples = static_cast<size_t>(field.size()) * field.size();
    for (size_t i = 0; i < samples; ++i)
        moved += field.vertices()[i].y != field.heights()[i];
    return moved;
}

int DeepestLevel(const TerrainLod& lod, int node)
{
    if (node < 0) return 1000;
    const LodNode& n = lod.node(node);
    int deepest = n.visible ? n.level : 1000;
    return std::min({deepest, DeepestLevel(lod, n.child[0]), DeepestLevel(lod, n.child[1])});
}

// Levels of the nodes that carry spans, and whether every node at or above
// `forcedLevel` was split without spans of its own.
void SpanLevels(const TerrainLod& lod, int node, int forcedLevel, std::set<int>& levels, bool& forcedOk)
{
    if (node < 0) return;
    const LodNode& n = lod.node(node);
    if (n.visible) levels.insert(n.level);
    if (n.level >= forcedLevel && (n.visible || n.child[0] < 0 || n.nearLeft >= 0)) forcedOk = false;
    SpanLevels(lod, n.child[0], forcedLevel, levels, forcedOk);
    SpanLevels(lod, n.child[1], forcedLevel, levels, forcedOk);
}

} // namespace

TEST(TerrainLod, SwitchAndMorphDistanceTables)
{
    Heightfield field;
    ASSERT_TRUE(FractalMap(field, 513, 0));
    TerrainLod& lod = field.lod();
    lod.SetLodDistance(8, 4);
    const float distances[] = {8, 24, 56, 120, 248, 504, 1016, 2040, 4088};
    const float starts[] = {4, 16, 40, 88, 184, 376, 760, 1528, 3064};
    ASSERT_EQ(lod.lodDistance().size(), 9u);
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(lod.lodDistance()[i], distances[i]) << i;
        EXPECT_EQ(lod.morphStart()[i], starts[i]) << i;
    }
    lod.SetLodDistance(9, 9 / 2);
    EXPECT_EQ(lod.morphStart()[0], 4.0f);
    EXPECT_EQ(lod.lodDistance()[1], 27.0f);
    EXPECT_EQ(lod.morphStart()[1], 27.0f - 8.0f);
    // The setting stays within the slider's range.
    lod.SetLodDistance(1000);
    EXPECT_EQ(lod.lodSetting(), TerrainLod::kMaxSetting);
    EXPECT_EQ(lod.morphRange(), TerrainLod::kMaxSetting / 2);
}

TEST(TerrainLod, FanVerticesGoRoundTheBlockWithTheFlaggedMidpoints)
{
    // A 5 x 5 grid whose vertex i is (i mod 5, i, i div 5): the heights name
    // the vertices.
    std::vector<Vec3> grid(25);
    for (int i = 0; i < 25; ++i)
        grid[static_cast<size_t>(i)] = {static_cast<float>(i % 5), static_cast<float>(i), static_cast<float>(i / 5)};
    auto names = [&](unsigned edges, int level, int start, int end) {
        std::vector<Vec3> out;
        LodSpan span{start, end, edges, 0, 0, -1};
        int count = AppendSpanVertices(grid.data(), 5, 0, level, span, out);
        std::vector<int> ids;
        for (Vec3 v : out)
            ids.push_back(static_cast<int>(v.y));
        return std::make_pair(count, ids);
    };
    // Block of side 4 at (0, 0): centre 12, corners 4 (top right), 0, 20, 24.
    auto one = names(TerrainLod::kEdgeTop, 2, 0, 0);
    EXPECT_EQ(one.first, 7);
    EXPECT_EQ(one.second, (std::vector<int>{12, 4, 2, 0, 20, 24, 4}));
    auto all = names(15u, 2, 0, 0);
    EXPECT_EQ(all.first, 10);
    EXPECT_EQ(all.second, (std::vector<int>{12, 4, 2, 0, 10, 20, 22, 24, 14, 4}));
    // Two blocks of side 2 in the top band, right midpoint only: 7 each.
    auto two = names(TerrainLod::kEdgeRight, 1, 0, 2);
    EXPECT_EQ(two.first, 7);
    EXPECT_EQ(two.second, (std::vector<int>{6, 2, 0, 10, 12, 7, 2, 8, 4, 2, 12, 14, 9, 4}));
    // A strip over the same two blocks: pairs down the columns 0, 2, 4.
    auto strip = names(0u, 1, 0, 2);
    EXPECT_EQ(strip.first, 6);
    EXPECT_EQ(strip.second, (std::vector<int>{0, 10, 2, 12, 4, 14}));
}

TEST(TerrainLod, LargeBlocksAreSplitWithoutADistanceTest)
{
    // From high above nothing is near, so the spans sit on the first level
    // below the forced splits: 128 cells or more split on a 257 map, 256 or
    // more on 513 and larger ones.
    struct Case {
        int n;
        int forcedLevel; // smallest level split without a test
    };
    for (Case c : {Case{257, 7}, Case{513, 8}, Case{1025, 8}}) {
        Heightfield field;
        ASSERT_TRUE(FractalMap(field, c.n, 0));
        const float mid = static_cast<float>(c.n - 1) / 2.0f;
        const float high = static_cast<float>(field.maxHeight()) + 3000.0f;
        field.lod().UpdateVisibleArea(ViewFrom({mid, high, mid}, {mid + 1.0f, 0.0f, mid + 1.0f}));
        std::set<int> levels;
        bool forcedOk = true;
        SpanLevels(field.lod(), field.lod().patchRoot(0), c.forcedLevel, levels, forcedOk);
        EXPECT_TRUE(forcedOk) << c.n;
        EXPECT_EQ(levels, std::set<int>{c.forcedLevel - 1}) << c.n;
        EXPECT_EQ(field.lod().fanCount(), 0) << c.n;
    }
}

TEST(TerrainLod, GroundCameraSplitsDownToSingleCellsAndFarOneStaysCoarse)
{
    Heightfield field;
    ASSERT_TRUE(FractalMap(field, 513, 1));
    TerrainLod& lod = field.lod();
    const float ground = field.GetHeight(256.0f, 256.0f);
    lod.UpdateVisibleArea(ViewFrom({256.0f, ground + 2.0f, 256.0f}, {400.0f, ground, 300.0f}));
    int deepest = 1000;
    for (int i = 0; i < lod.patchCount(); ++i)
        deepest = std::min(deepest, DeepestLevel(lod, lod.patchRoot(i)));
    EXPECT_EQ(deepest, 0);
    EXPECT_GT(lod.fanCount(), 0);
}

TEST(TerrainLod, RestoreMorphedHeightsPutsEveryVertexBack)
{
    Heightfield field;
    ASSERT_TRUE(FractalMap(field, 257, 0));
    TerrainLod& lod = field.lod();
    const float ground = field.GetHeight(128.0f, 128.0f);
    lod.UpdateVisibleArea(ViewFrom({128.0f, ground + 3.0f, 128.0f}, {200.0f, ground, 160.0f}));
    const int moved = CountMorphed(field);
    ASSERT_GT(moved, 0);
    EXPECT_GE(lod.morphedCount(), moved);
    lod.RestoreMorphedHeights();
    EXPECT_EQ(CountMorphed(field), 0);
    EXPECT_EQ(lod.morphedCount(), 0);

    // Full resolution draws the vertex grid itself: switching the level of
    // detail off puts the moved vertices back as well.
    const LodView view = ViewFrom({128.0f, ground + 3.0f, 128.0f}, {200.0f, ground, 160.0f});
    lod.UpdateVisibleArea(view);
    ASSERT_GT(CountMorphed(field), 0);
    lod.lodEnabled = false;
    lod.UpdateVisibleArea(view);
    EXPECT_EQ(CountMorphed(field), 0);
    EXPECT_EQ(lod.lodVertexCount(), 0);
    EXPECT_LE(lod.firstVisibleRow(), lod.lastVisibleRow());
}

TEST(TerrainLod, RowsOutsideTheMapAreClippedAway)
{
    // Eyes beyond each side of the map looking past it or into it: the
    // footprint reaches rows before 0 and after the last.
    Heightfield field;
    ASSERT_TRUE(FractalMap(field, 129, 1));
    TerrainLod& lod = field.lod();
    const Vec3 eyes[] = {{64, 30, -300}, {64, 30, 400}, {-300, 30, 64}, {64, 500, 64}};
    for (Vec3 eye : eyes) {
        lod.UpdateVisibleArea(ViewFrom(eye, {64.0f, 0.0f, 64.0f}));
        EXPECT_GE(lod.firstVisibleRow(), 0);
        EXPECT_LE(lod.lastVisibleRow(), 127);
        EXPECT_LE(lod.firstVisibleRow(), lod.lastVisibleRow());
        EXPECT_EQ(WatertightFault(lod, 129), "");
    }
    // Looking away from the map sees nothing of it.
    lod.UpdateVisibleArea(ViewFrom({64.0f, 30.0f, -300.0f}, {64.0f, 30.0f, -600.0f}));
    EXPECT_GT(lod.firstVisibleRow(), lod.lastVisibleRow());
    EXPECT_EQ(lod.lodVertexCount(), 0);
}

TEST(TerrainLod, FullResolutionRowStripPairsEachColumnWithTheNextRow)
{
    Heightfield field;
    ASSERT_TRUE(FractalMap(field, 65, 0));
    TerrainLod& lod = field.lod();
    ASSERT_EQ(lod.rowIndices().size(), 130u);
    lod.FillRowStrip(3, 10, 12);
    const std::vector<uint32_t> expected = {205, 270, 206, 271, 207, 272, 208, 273};
    EXPECT_EQ(std::vector<uint32_t>(lod.rowIndices().begin(), lod.rowIndices().begin() + 8), expected);
    // The last row and a span reaching past the last cell stay on the grid.
    lod.FillRowStrip(63, 60, 70);
    EXPECT_EQ(lod.rowIndices()[8], 63u * 65 + 64);
    EXPECT_EQ(lod.rowIndices()[9], 64u * 65 + 64);
}

TEST(TerrainLod, HeightsChangedRefreshesTheRectangleAndItsNeighbours)
{
    // One raised sample: the partial refresh must equal a whole-map one,
    // errors of the blocks around it included.
    Heightfield changed;
    ASSERT_TRUE(FractalMap(changed, 129, 0));
    Heightfield whole;
    ASSERT_TRUE(FractalMap(whole, 129, 0));
    for (Heightfield* field : {&changed, &whole})
        field->setHeight(64, 40, field->height(64, 40) + 9.0f);
    changed.HeightsChanged(64, 40, 64, 40);
    whole.UpdateRegion(0, 0, 128, 128);
    whole.UpdateErrors(0, 0, 128, 128);
    for (size_t i = 0; i < 129u * 129u; ++i)
        ASSERT_EQ(changed.midpointErrors()[i], whole.midpointErrors()[i]) << i;
    for (size_t i = 0; i < 128u * 128u; ++i)
        ASSERT_EQ(changed.cellMax()[i], whole.cellMax()[i]) << i;
    EXPECT_EQ(changed.maxHeight(), whole.maxHeight());
}

// ---- Watertightness over a table of cameras ----

struct WatertightMap {
    const char* name;
    int n;
    int divisions;
    bool fuji;
};

class TerrainLodWatertight : public ::testing::TestWithParam<WatertightMap> {};

TEST_P(TerrainLodWatertight, EveryCameraSeesASurfaceWithoutCracks)
{
    const WatertightMap map = GetParam();
    Heightfield field;
    ASSERT_TRUE(map.fuji ? FujiMap(field, map.n, map.divisions, 10.0f) : FractalMap(field, map.n, map.divisions));
    TerrainLod& lod = field.lod();
    const float len = static_cast<float>(map.n - 1);
    const float mid = len / 2.0f;
    const float top = static_cast<float>(field.maxHeight());
    auto ground = [&](float x, float z) { return field.GetHeight(x, z); };
    struct Shot {
        const char* name;
        Vec3 eye;
        Vec3 look;
    };
    const Shot shots[] = {
        {"on the ground", {mid, ground(mid, mid) + 2.0f, mid}, {mid + 90.0f, ground(mid, mid), mid + 35.0f}},
        {"on the ground looking back", {mid + 3.3f, ground(mid, mid) + 1.0f, mid - 7.6f}, {0.0f, 0.0f, 0.0f}},
        {"high above", {mid, top + 1500.0f, mid}, {mid + 300.0f, 0.0f, mid + 100.0f}},
        {"at a corner", {1.0f, ground(1, 1) + 4.0f, 1.0f}, {mid, 0.0f, mid}},
        {"outside looking in", {-120.0f, top + 20.0f, mid * 0.7f}, {mid, 0.0f, mid}},
        {"beyond the last row", {mid, top + 40.0f, len + 200.0f}, {mid, 0.0f, mid}},
        {"straight down", {mid * 0.6f, top + 150.0f, mid * 1.3f}, {mid * 0.6f, 0.0f, mid * 1.3f}},
        {"low over a slope", {len * 0.3f, ground(len * 0.3f, len * 0.7f) + 15.0f, len * 0.7f}, {mid, top, mid}},
    };
    for (int setting : {4, 8, 40}) {
        lod.SetLodDistance(setting);
        for (const Shot& shot : shots) {
            lod.UpdateVisibleArea(ViewFrom(shot.eye, shot.look));
            ASSERT_TRUE(lod.footprintValid()) << shot.name;
            EXPECT_EQ(WatertightFault(lod, map.n), "") << map.name << ", " << shot.name << ", LOD " << setting;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Maps, TerrainLodWatertight,
                         ::testing::Values(WatertightMap{"Fuji513Div2", 513, 2, true},
                                           WatertightMap{"Fuji257Div1", 257, 1, true},
                                           WatertightMap{"Fractal1025", 1025, 0, false},
                                           WatertightMap{"Fractal257Div2", 257, 2, false},
                                           WatertightMap{"Fractal65Div1", 65, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TerrainLod, ViewsBeyondTheOldFixedBuffersAreDrawnWhole)
{
    // A wide ground view of the largest map at the finest setting needs more
    // than 200,000 vertices: all are emitted, and the surface stays whole.
    // (Flat: the blocks depend on distances only.)
    Heightfield field;
    NewMapParameters params;
    params.size = 4097;
    ASSERT_TRUE(field.Create(params));
    TerrainLod& lod = field.lod();
    lod.SetLodDistance(TerrainLod::kMaxSetting);
    const float ground = field.GetHeight(2048.0f, 2048.0f);
    lod.UpdateVisibleArea(ViewFrom({2048.0f, ground + 2.0f, 2048.0f}, {2548.0f, ground, 2148.0f}, 4000, 600));
    EXPECT_GT(lod.lodVertexCount(), 200000);
    EXPECT_EQ(WatertightFault(lod, 4097), "");
}

// ---- Geomorphing ----

TEST(TerrainLod, SmallCameraStepsMoveVerticesByAtMostTheirMorphStep)
{
    Heightfield field;
    ASSERT_TRUE(FujiMap(field, 257, 0, 10.0f));
    TerrainLod& lod = field.lod();
    lod.SetLodDistance(8);
    const int n = field.size();
    const float step = 0.05f;
    // The eye moves step in x and 0.4 step in z per frame; the switch
    // distances are measured on the ground while the eye is in the height
    // range, so a block's distance changes by at most the horizontal move.
    const float moved = step * std::sqrt(1.0f + 0.4f * 0.4f);
    const float morphRange = static_cast<float>(lod.morphRange());
    // Block side of the level at which a vertex is a midpoint.
    auto side = [](int x, int z) {
        int bits = 0;
        while (((x | z) >> bits & 1) == 0 && bits < 16)
            ++bits;
        return 2 << bits;
    };
    std::map<int, float> before;
    int compared = 0;
    int morphing = 0;
    for (int frame = 0; frame < 400; ++frame) {
        const float x = 60.0f + step * static_cast<float>(frame);
        const float z = 80.0f + 0.4f * step * static_cast<float>(frame);
        const Vec3 eye = {x, field.GetHeight(x, z) + 3.0f, z};
        lod.UpdateVisibleArea(ViewFrom(eye, {eye.x + 100.0f, eye.y - 10.0f, eye.z + 60.0f}));
        std::map<int, float> now;
        for (Vec3 v : lod.vertices())
            now[static_cast<int>(v.z) * n + static_cast<int>(v.x)] = v.y;
        for (const auto& [id, y] : now) {
            auto it = before.find(id);
            if (it == before.end()) continue;
            const int vx = id % n, vz = id / n;
            const float delta = std::fabs(field.midpointErrors()[id]);
            const float allowed = delta * moved / (static_cast<float>(side(vx, vz)) * morphRange) * 1.001f + 0.0001f;
            ++compared;
            if (y != field.heights()[id]) ++morphing;
            ASSERT_LE(std::fabs(y - it->second), allowed)
                << "vertex (" << vx << ", " << vz << ") frame " << frame << " before " << it->second << " now " << y
                << " h " << field.heights()[id] << " delta " << field.midpointErrors()[id] << " side " << side(vx, vz)
                << " eye " << eye.x << "," << eye.y << "," << eye.z;
        }
        before.swap(now);
    }
    EXPECT_GT(compared, 10000);
    EXPECT_GT(morphing, 1000);
}
