#include "terrain/terrain_draw_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

#include "lod/lod_mesh.h"

namespace {

// Records the strips instead of drawing them.
class StripRecorder : public TerrainDrawSink {
public:
    void rowStrip(int row, int first, int last) override
    {
        strips.push_back({row, first, last});
        triangles += RowStripTriangles(first, last);
    }
    void lodArrays(bool, int, int) override { ADD_FAILURE() << "no level of detail here"; }
    struct Strip {
        int row, first, last;
    };
    std::vector<Strip> strips;
    int triangles = 0;
};

std::vector<RowSpan> AllVisible(int cells)
{
    return std::vector<RowSpan>(static_cast<size_t>(cells), {0, cells - 1});
}

// Draws every patch of a map of `cells` cells with 2^divisions patches per
// side, as the terrain drawing does without level of detail.
StripRecorder DrawAllPatches(const VisibleRows& rows, int cells, int divisions)
{
    StripRecorder recorder;
    const int perSide = 1 << divisions;
    const int patchCells = cells / perSide;
    for (int patch = 0; patch < perSide * perSide; ++patch)
        PlanPatchRows(rows, cells, patchCells * (patch % perSide), patchCells * (patch / perSide), patchCells,
                      recorder);
    return recorder;
}

} // namespace

TEST(TerrainDrawPlan, EveryVisibleCellIsDrawnOnceWhateverTheDivisions)
{
    const int cells = 16;
    std::vector<RowSpan> spans = AllVisible(cells);
    const VisibleRows rows{spans.data(), 0, cells - 1};
    for (int divisions : {0, 1, 2}) {
        SCOPED_TRACE(divisions);
        StripRecorder recorder = DrawAllPatches(rows, cells, divisions);
        std::vector<int> drawn(static_cast<size_t>(cells * cells), 0);
        for (const auto& strip : recorder.strips)
            for (int x = strip.first; x <= strip.last; ++x)
                ++drawn[static_cast<size_t>(strip.row * cells + x)];
        for (int count : drawn)
            ASSERT_EQ(count, 1);
        // One strip per row of every patch column; the poly count is what is drawn.
        EXPECT_EQ(recorder.strips.size(), static_cast<size_t>(cells << divisions));
        EXPECT_EQ(recorder.triangles, 2 * cells * cells);
    }
}

TEST(TerrainDrawPlan, PatchRowsFollowTheVisibleSpans)
{
    const int cells = 16;
    std::vector<RowSpan> spans = AllVisible(cells);
    spans[5] = {2, 6};  // wholly in the left patch column
    spans[6] = {10, 3}; // empty
    spans[7] = {6, 12}; // across the border at column 8
    const VisibleRows rows{spans.data(), 5, 7};
    StripRecorder left;
    PlanPatchRows(rows, cells, 0, 0, 8, left);
    StripRecorder right;
    PlanPatchRows(rows, cells, 8, 0, 8, right);
    StripRecorder lower;
    PlanPatchRows(rows, cells, 0, 8, 8, lower); // rows 8..15 are outside the visible rows
    ASSERT_EQ(left.strips.size(), 2u);
    EXPECT_EQ(left.strips[0].row, 5);
    EXPECT_EQ(left.strips[0].first, 2);
    EXPECT_EQ(left.strips[0].last, 6);
    EXPECT_EQ(left.strips[1].first, 6);
    EXPECT_EQ(left.strips[1].last, 7);
    ASSERT_EQ(right.strips.size(), 1u); // row 5 lies left of this patch
    EXPECT_EQ(right.strips[0].first, 8);
    EXPECT_EQ(right.strips[0].last, 12);
    EXPECT_TRUE(lower.strips.empty());
}

TEST(TerrainDrawPlan, VisibleRowsBeyondTheMapAreClipped)
{
    const int cells = 8;
    std::vector<RowSpan> spans(20, RowSpan{-5, 40});
    const VisibleRows rows{spans.data(), -3, 19};
    StripRecorder recorder = DrawAllPatches(rows, cells, 0);
    ASSERT_EQ(recorder.strips.size(), 8u);
    EXPECT_EQ(recorder.strips.front().row, 0);
    EXPECT_EQ(recorder.strips.back().row, 7);
    EXPECT_EQ(recorder.strips.front().first, 0);
    EXPECT_EQ(recorder.strips.front().last, 7);
}

TEST(TerrainDrawPlan, DecalCoversEveryBlockItsRectangleTouches)
{
    struct Case {
        int spanStart, spanEnd, rectLeft, rectRight, first, last;
    };
    // 8-cell blocks; the first two rectangles lie inside coarse blocks.
    const Case cases[] = {
        {0, 56, 25, 35, 24, 32},  // across a block border
        {0, 56, 26, 30, 24, 24},  // inside one block
        {0, 56, 24, 32, 24, 24},  // exactly one block's vertices
        {16, 40, 0, 70, 16, 40},  // wider than the span
        {40, 56, 25, 35, 40, 32}, // left of the span: nothing
        {0, 56, -6, 3, 0, 0},     // partly off the map
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rectLeft << ".." << c.rectRight);
        BlockRange range = DecalBlocks(c.spanStart, c.spanEnd, 8, c.rectLeft, c.rectRight);
        EXPECT_EQ(range.first, c.first);
        EXPECT_EQ(range.last, c.last);
    }
    EXPECT_TRUE(DecalBlocks(40, 56, 8, 25, 35).empty());
}

TEST(TerrainDrawPlan, DecalRowsStayInsideTheRectangleAndTheMap)
{
    const int cells = 16;
    std::vector<RowSpan> spans = AllVisible(cells);
    const VisibleRows rows{spans.data(), 0, cells - 1};
    StripRecorder recorder;
    PlanRectRows(rows, cells, GridRect{-3, 13, 4, 19}, recorder);
    ASSERT_EQ(recorder.strips.size(), 3u); // rows 13, 14, 15
    EXPECT_EQ(recorder.strips[0].row, 13);
    EXPECT_EQ(recorder.strips[2].row, 15);
    EXPECT_EQ(recorder.strips[0].first, 0);
    EXPECT_EQ(recorder.strips[0].last, 3);
}

namespace {

// Records the level-of-detail draws of a walk.
class ArrayRecorder : public TerrainDrawSink {
public:
    void rowStrip(int, int, int) override { ADD_FAILURE() << "no full-resolution rows here"; }
    void lodArrays(bool fan, int first, int count) override
    {
        draws.push_back({fan ? LodDrawRange::kFan : LodDrawRange::kStrip, first, count});
    }
    std::vector<std::tuple<int, int, int>> sorted() const
    {
        std::vector<std::tuple<int, int, int>> out;
        for (const LodDrawRange& d : draws)
            out.emplace_back(d.kind, d.first, d.count);
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<LodDrawRange> draws;
};

int NodesWithoutSpansButChildren(const TerrainLod& lod, int node)
{
    if (node < 0) return 0;
    const LodNode& n = lod.node(node);
    return (!n.visible && (n.child[0] >= 0 || n.child[1] >= 0)) + NodesWithoutSpansButChildren(lod, n.child[0]) +
           NodesWithoutSpansButChildren(lod, n.child[1]);
}

struct LodCase {
    const char* name;
    int divisions;
    Vec3 eye;
    Vec3 look;
};

const LodCase kLodCases[] = {
    {"on the ground", 0, {256.0f, 40.0f, 256.0f}, {400.0f, 30.0f, 380.0f}},
    {"on the ground, 16 patches", 2, {256.0f, 40.0f, 256.0f}, {100.0f, 30.0f, 400.0f}},
    {"high above", 2, {256.0f, 600.0f, -100.0f}, {256.0f, 0.0f, 256.0f}},
    {"corner, 4 patches", 1, {5.0f, 50.0f, 5.0f}, {300.0f, 20.0f, 300.0f}},
};

} // namespace

// The patch trees walked one patch at a time draw exactly what the build
// emitted, though the 513 map's bands of 256 cells carry no spans of their
// own and only their children do.
TEST(TerrainDrawPlan, LodWalkDrawsEveryEmittedRangeOnce)
{
    for (const LodCase& c : kLodCases) {
        SCOPED_TRACE(c.name);
        Heightfield field;
        ASSERT_TRUE(lod_test::FractalMap(field, 513, c.divisions));
        TerrainLod& lod = field.lod();
        lod.UpdateVisibleArea(lod_test::ViewFrom(c.eye, c.look));
        ArrayRecorder recorder;
        int empty = 0;
        for (int patch = 0; patch < lod.patchCount(); ++patch) {
            PlanLodNode(lod, lod.patchRoot(patch), recorder);
            empty += NodesWithoutSpansButChildren(lod, lod.patchRoot(patch));
        }
        EXPECT_GT(empty, 0);
        ArrayRecorder emitted;
        for (const LodDrawRange& range : lod.drawRanges())
            emitted.lodArrays(range.kind == LodDrawRange::kFan, range.first, range.count);
        ASSERT_FALSE(recorder.draws.empty());
        EXPECT_EQ(recorder.sorted(), emitted.sorted());
    }
}

// The decal draws every triangle of the view that lies over its square,
// and only triangles the view draws.
TEST(TerrainDrawPlan, LodDecalCoversItsSquare)
{
    Heightfield field;
    ASSERT_TRUE(lod_test::FractalMap(field, 513, 1));
    TerrainLod& lod = field.lod();
    lod.UpdateVisibleArea(lod_test::ViewFrom({256.0f, 40.0f, 256.0f}, {400.0f, 30.0f, 380.0f}));
    const std::vector<Vec3>& v = lod.vertices();
    auto triangles = [&](const ArrayRecorder& recorder) {
        std::set<std::tuple<int, int, int>> out;
        for (const LodDrawRange& d : recorder.draws)
            for (int i = 1; i + 1 < d.count; ++i) {
                if (d.kind == LodDrawRange::kFan)
                    out.insert({d.first, d.first + i, d.first + i + 1});
                else
                    out.insert({d.first + i - 1, d.first + i, d.first + i + 1});
            }
        return out;
    };
    ArrayRecorder whole;
    for (int patch = 0; patch < lod.patchCount(); ++patch)
        PlanLodNode(lod, lod.patchRoot(patch), whole);
    const auto all = triangles(whole);
    // Near the camera (fine blocks), and far away inside one coarse block.
    for (const GridRect rect : {GridRect{300, 290, 309, 301}, GridRect{441, 465, 445, 470}}) {
        SCOPED_TRACE(rect.left);
        ArrayRecorder decal;
        for (int patch = 0; patch < lod.patchCount(); ++patch)
            PlanLodDecal(lod, lod.patchRoot(patch), rect, decal);
        const auto drawn = triangles(decal);
        ASSERT_FALSE(drawn.empty());
        float widest = 0.0f;
        for (const auto& [a, b, c] : drawn)
            widest = std::max({widest, std::abs(v[static_cast<size_t>(a)].x - v[static_cast<size_t>(c)].x),
                               std::abs(v[static_cast<size_t>(b)].x - v[static_cast<size_t>(c)].x)});
        // The far square lies inside one block wider than itself.
        if (rect.left > 400) {
            EXPECT_GT(widest, static_cast<float>(rect.right - rect.left));
        }
        for (const auto& t : drawn)
            EXPECT_TRUE(all.count(t));
        int over = 0;
        for (const auto& [a, b, c] : all) {
            const Vec3 p[3] = {v[static_cast<size_t>(a)], v[static_cast<size_t>(b)], v[static_cast<size_t>(c)]};
            const float minX = std::min({p[0].x, p[1].x, p[2].x}), maxX = std::max({p[0].x, p[1].x, p[2].x});
            const float minZ = std::min({p[0].z, p[1].z, p[2].z}), maxZ = std::max({p[0].z, p[1].z, p[2].z});
            // Overlapping the square's inside, not just touching its edge.
            if (maxX <= rect.left || minX >= rect.right || maxZ <= rect.top || minZ >= rect.bottom) continue;
            ++over;
            EXPECT_TRUE(drawn.count({a, b, c})) << "a triangle over the square is missing";
        }
        EXPECT_GT(over, 0);
    }
}
