#include "terrain/terrain_draw_plan.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records the strips instead of drawing them.
class StripRecorder : public TerrainDrawSink {
public:
    void rowStrip(int row, int first, int last) override
    {
        strips.push_back({row, first, last});
        triangles += RowStripTriangles(first, last);
    }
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
