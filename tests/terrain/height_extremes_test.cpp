#include "terrain/height_extremes.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

struct Edit {
    int x0, z0, x1, z1; // inclusive
    float value;        // written to every sample of the rectangle
};

// After every edit the updated extremes must equal a full scan, value and
// index: the index decides which of several equal samples is "the" lowest,
// which the height bounds report as a position.
void expectUpdatesMatchFullScan(int n, std::vector<float> heights, const std::vector<Edit>& edits)
{
    HeightExtremes kept;
    kept.build(heights.data(), n);
    for (const Edit& e : edits) {
        for (int z = e.z0; z <= e.z1; ++z) {
            for (int x = e.x0; x <= e.x1; ++x)
                heights[static_cast<size_t>(z) * n + x] = e.value;
        }
        kept.update(heights.data(), e.x0, e.z0, e.x1, e.z1);
        HeightExtremes fresh;
        fresh.build(heights.data(), n);
        ASSERT_EQ(kept.lowest(), fresh.lowest()) << "edit " << e.x0 << "," << e.z0 << "-" << e.x1 << "," << e.z1;
        ASSERT_EQ(kept.highest(), fresh.highest()) << "edit " << e.x0 << "," << e.z0;
        ASSERT_EQ(kept.lowestIndex(), fresh.lowestIndex()) << "edit " << e.x0 << "," << e.z0;
        ASSERT_EQ(kept.highestIndex(), fresh.highestIndex()) << "edit " << e.x0 << "," << e.z0;
    }
}

} // namespace

TEST(HeightExtremes, HandPickedEditsKeepTheFirstExtreme)
{
    // 70 samples a side: five blocks, the last one cut short. Every sample
    // starts at 10, so the first extreme is sample 0 until edits move it.
    const int n = 70;
    std::vector<float> heights(static_cast<size_t>(n) * n, 10.0f);
    const std::vector<Edit> edits = {
        {40, 40, 44, 44, 30.0f}, // a peak inside one block
        {20, 20, 20, 20, 30.0f}, // an equal peak earlier in row-major order, another block and band
        {20, 20, 20, 20, 5.0f},  // that one becomes the lowest; the peak returns to the later sample
        {60, 2, 69, 3, 5.0f},    // equal lows in an earlier row, across a cut-short block
        {60, 2, 69, 3, 10.0f},   // gone again: the low at (20, 20) is back
        {0, 0, 69, 69, 1.0f},    // the whole grid level: sample 0 again
        {15, 15, 16, 16, 0.5f},  // across the corner of four blocks
        {69, 69, 69, 69, 0.5f},  // the last sample ties, later: no change
        {15, 15, 16, 16, 2.0f},  // the tie at the last sample is all that is left
        {33, 0, 33, 69, 7.0f},   // one full column through every band
    };
    expectUpdatesMatchFullScan(n, heights, edits);
}

TEST(HeightExtremes, RandomBrushEditsOnFewLevelsMatchAFullScan)
{
    // Some hundred distinct values: ties in most blocks, the hard case for
    // the index rule, but not so many that sample 0 is always the answer.
    const int n = 129;
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> level(0, 120);
    std::vector<float> heights(static_cast<size_t>(n) * n);
    for (float& h : heights)
        h = static_cast<float>(level(rng));
    std::uniform_int_distribution<int> corner(0, n - 1);
    std::uniform_int_distribution<int> side(0, 40);
    std::vector<Edit> edits;
    for (int i = 0; i < 300; ++i) {
        int x0 = corner(rng), z0 = corner(rng);
        edits.push_back({x0, z0, std::min(n - 1, x0 + side(rng)), std::min(n - 1, z0 + side(rng)),
                         static_cast<float>(level(rng) - 2) * 0.5f});
    }
    expectUpdatesMatchFullScan(n, heights, edits);
}
