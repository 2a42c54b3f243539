/*
 * Tests the sculpting tools Raise, Level, Smooth, Erode, Push, Ramp and Point, plus the rectangle
 * helpers and the brush falloff they rely on. The golden tests work the same steps by hand on a
 * plain Grid copy of the heights and require the Heightfield to match, including its copy of each
 * vertex. Erode's expected result depends on std::rand, so that test seeds srand(100) before both
 * the by-hand pass and the real call and makes the rand calls in the same order. Other tests pin
 * edge cases: clamping to 0..65, brush points off the map, clamped squares near the edges, and
 * undo rectangles that cover every change. The last group checks that each tool refreshes exactly
 * the derived grids a full-map refresh would give.
 */
#include "tools/terraform.h"

#include "shared/fast_math.h"
#include "shared/grid_rect.h"
#include "terrain/heightfield.h"
#include "terrain/new_map_parameters.h"
#include "tools/brush.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

// ---- A small non-flat map and a plain reference grid ---------------------

float rolling(int x, int z)
{
    // Values stay between about 6.8 and 34.8 on a 33-vertex map, well inside the 0..65 height
    // scale, so the golden cases never clamp.
    return 20.0f + 6.0f * std::sin(0.4f * x) + 4.0f * std::cos(0.3f * z) + 0.15f * x - 0.1f * z;
}

void makeMap(Heightfield& field, int n, float (*height)(int, int))
{
    NewMapParameters params;
    params.size = n;
    ASSERT_TRUE(field.Create(params));
    for (int z = 0; z < n; ++z) {
        for (int x = 0; x < n; ++x)
            field.setHeight(x, z, height(x, z));
    }
    // Both refreshes use inclusive corners 0..n−1 so the derived data starts in step with the
    // heights.
    field.UpdateRegion(0, 0, n - 1, n - 1);
    field.UpdateErrors(0, 0, n - 1, n - 1);
}

// The expected heights are computed on this separate grid by transcribing
// the tool descriptions directly, without the code under test.
struct Grid {
    int n;
    std::vector<float> h;
    explicit Grid(const Heightfield& field) : n(field.size()), h(field.heights(), field.heights() + n * n) {}
    // Row-major, the same layout as field.heights().
    float& at(int x, int z) { return h[z * n + x]; }
    // The terrain's interpolation, written as the plane through the three
    // corners of the triangle that holds the point.
    float sample(float x, float z)
    {
        int cx = static_cast<int>(x), cz = static_cast<int>(z);
        float fx = x - cx, fz = z - cz;
        // Each cell is split along the diagonal fx + fz = 1. For example, (15.3, 17.6) has fx 0.3
        // and fz 0.6, which sum to 0.9, so it uses the near triangle.
        if (fx + fz <= 1.0f)
            return at(cx, cz) + fx * (at(cx + 1, cz) - at(cx, cz)) + fz * (at(cx, cz + 1) - at(cx, cz));
        float gx = 1.0f - fx, gz = 1.0f - fz; // measured from the far corner
        return at(cx + 1, cz + 1) + gx * (at(cx, cz + 1) - at(cx + 1, cz + 1)) +
               gz * (at(cx + 1, cz) - at(cx + 1, cz + 1));
    }
    // The work square: whole cells within ceil(r) of the brush point, kept
    // `margin` vertices inside the grid.
    void square(float px, float pz, float r, int margin, int& x0, int& z0, int& x1, int& z1) const
    {
        // For px = 15.3 and r = 6, c is 6, so x runs from 15 − 6 = 9 to 16 + 6 = 22 before the
        // margin clamp.
        int c = static_cast<int>(std::ceil(r));
        x0 = std::max(static_cast<int>(std::floor(px)) - c, margin);
        z0 = std::max(static_cast<int>(std::floor(pz)) - c, margin);
        x1 = std::min(static_cast<int>(std::ceil(px)) + c, n - 1 - margin);
        z1 = std::min(static_cast<int>(std::ceil(pz)) + c, n - 1 - margin);
    }
};

float weight(float d, float r, float s)
{
    // The falloff is sin((1 − s·d/r)·π/2): 1 at the centre, 1 everywhere when s = 0, and 0 at d =
    // r when s = 1.
    return std::sin((1.0f - s * d / r) * 1.5707964f);
}

float toward(float h, float t, float w)
{
    float diff = t - h;
    // A step larger than the gap lands exactly on the target, so h = 10.7 toward 12 with w = 5
    // gives 12, not 15.7.
    if (w > std::fabs(diff)) return t;
    return diff >= 0 ? h + w : h - w;
}

void expectSame(const Heightfield& field, Grid& grid, const char* tool, float tolerance = 1e-4f)
{
    int changed = 0;
    for (int z = 0; z < grid.n; ++z) {
        for (int x = 0; x < grid.n; ++x) {
            ASSERT_NEAR(field.height(x, z), grid.at(x, z), tolerance) << tool << " at " << x << "," << z;
            ASSERT_EQ(field.vertices()[z * grid.n + x].y, field.height(x, z)) << tool << " vertex copy";
            // The change count compares against rolling itself, so the check that something
            // changed only holds for maps built from rolling.
            if (std::fabs(grid.at(x, z) - rolling(x, z)) > 1e-3f) ++changed;
        }
    }
    EXPECT_GT(changed, 0) << tool << " golden case changed nothing";
}

} // namespace

// ---- Rectangles ------------------------------------------------------------

TEST(GridRect, RectangleOperations)
{
    struct Case {
        GridRect got;
        GridRect want;
    };
    const Case cases[] = {
        {brushRect({10.5f, 0, 3.2f}, 2.5f), {7, 0, 14, 7}},
        {brushRect({10.0f, 0, 3.0f}, 2.0f), {8, 1, 12, 5}},
        {brushRect({-0.5f, 0, 0.0f}, 1.0f), {-2, -1, 1, 1}},
        {spanRect({5.5f, 0, 9.0f}, {2.2f, 0, 12.7f}, 1.2f), {0, 7, 8, 15}},
        {clampRect({-4, 3, 40, 70}, 64, 0), {0, 3, 40, 64}},
        {clampRect({-4, 3, 60, 70}, 64, 9), {9, 9, 55, 55}},
        {clampRect({2, 2, 5, 5}, 64, 9), {9, 9, 5, 5}},
        {inflate({3, 4, 5, 6}, 1), {2, 3, 6, 7}},
        {brushRect({NAN, 0, 1e30f}, 1.0f), {-100000001, 100000000 - 1, -100000000 + 1, 100000000 + 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got.left, c.want.left);
        EXPECT_EQ(c.got.top, c.want.top);
        EXPECT_EQ(c.got.right, c.want.right);
        EXPECT_EQ(c.got.bottom, c.want.bottom);
    }
    // A default rectangle is empty, but one with bottom past top is not.
    EXPECT_TRUE(GridRect{}.empty());
    EXPECT_FALSE((GridRect{0, 0, 0, 1}.empty()));
}

TEST(Brush, FalloffShape)
{
    EXPECT_FLOAT_EQ(BrushWeight(0.0f, 10.0f, 1.0f), 1.0f);
    EXPECT_NEAR(BrushWeight(10.0f, 10.0f, 1.0f), 0.0f, 1e-6f);
    for (float d : {0.0f, 3.0f, 9.9f, 10.0f})
        EXPECT_FLOAT_EQ(BrushWeight(d, 10.0f, 0.0f), 1.0f);
    // At d = 5, r = 10 and s = 1 the angle is (1 − 0.5)·π/2, so the weight is sin(π/4).
    EXPECT_NEAR(BrushWeight(5.0f, 10.0f, 1.0f), std::sin(0.25f * 3.14159265f), 1e-6f);
}

// ---- Edge cases ------------------------------------------------------------

TEST(Terraform, RaiseWithSoftnessZeroFillsTheBall)
{
    Heightfield field;
    NewMapParameters params;
    params.size = 33;
    ASSERT_TRUE(field.Create(params));
    // A new map is flat at 16.25, so the 3-D distance to the brush point equals the horizontal
    // one. Every vertex within 5 gets the full 2.
    Vec3 p = {16.3f, 0.0f, 15.8f};
    Raise(field, p, 5.0f, 0.0f, 2.0f);
    EXPECT_EQ(p.y, 16.25f); // the terrain height under the brush
    for (int z = 0; z < 33; ++z) {
        for (int x = 0; x < 33; ++x) {
            float d2 = (16.3f - x) * (16.3f - x) + (15.8f - z) * (15.8f - z);
            ASSERT_EQ(field.height(x, z), d2 <= 25.0f ? 18.25f : 16.25f) << x << "," << z;
        }
    }
}

TEST(Terraform, RaiseLeavesACliffBeyondTheBall)
{
    // Foot at 10 for x < 16, top at 40 from x = 16: the top is 30 above the
    // brush point, farther than the radius.
    Heightfield field;
    // The top sits 30 above the brush point, beyond the radius of 6 in three dimensions, so it is
    // outside the ball even though it is close horizontally.
    makeMap(field, 33, [](int x, int) { return x < 16 ? 10.0f : 40.0f; });
    Vec3 p = {14.0f, 0.0f, 16.0f};
    Raise(field, p, 6.0f, 0.5f, 1.0f);
    EXPECT_GT(field.height(14, 16), 10.5f);
    EXPECT_GT(field.height(15, 16), 10.5f);
    for (int z = 0; z < 33; ++z) {
        for (int x = 16; x < 33; ++x)
            ASSERT_EQ(field.height(x, z), 40.0f);
    }
}

TEST(Terraform, HeightsStayWithinTheScale)
{
    struct Case {
        const char* name;
        float amount;
        float expected;
    };
    for (Case c : {Case{"raise", 500.0f, 65.0f}, Case{"lower", -500.0f, 0.0f}}) {
        Heightfield field;
        makeMap(field, 33, rolling);
        Vec3 p = {16.0f, 0.0f, 16.0f};
        // An amount of 500 drives the centre past the scale, and it must clamp to 65 (or to 0 when
        // lowering). The integer maximum and minimum must follow.
        Raise(field, p, 30.0f, 0.0f, c.amount);
        EXPECT_EQ(field.height(16, 16), c.expected) << c.name;
        Vec3 q = {3.0f, 0.0f, 4.0f};
        Point(field, q, c.amount);
        EXPECT_EQ(field.height(3, 4), c.expected) << c.name;
        if (c.amount > 0.0f) {
            EXPECT_EQ(field.maxHeight(), 65) << c.name;
        } else {
            EXPECT_EQ(field.minHeight(), 0) << c.name;
        }
    }
}

TEST(Terraform, LevelLandsExactlyAndLeavesTargetCellsAlone)
{
    Heightfield field;
    makeMap(field, 17, [](int x, int) { return x == 8 ? 30.0f : (x == 9 ? 12.0f : 10.0f + 0.1f * x); });
    // The target height is p.y = 12, exactly the height of column 9.
    Vec3 p = {8.0f, 12.0f, 8.0f};
    float before = field.height(9, 8);
    Level(field, p, 3.0f, 0.0f, 5.0f);
    // 30 -> 25: a step smaller than the difference moves by the step.
    EXPECT_EQ(field.height(8, 8), 25.0f);
    // Already at the target: untouched, exactly.
    EXPECT_EQ(field.height(9, 8), before);
    // 10.7 -> 12 with a step of 5: lands exactly on the target.
    EXPECT_EQ(field.height(7, 8), 12.0f);
    Level(field, p, 3.0f, 0.0f, 50.0f);
    EXPECT_EQ(field.height(8, 8), 12.0f);
}

TEST(Terraform, FlatGroundStaysFlat)
{
    Heightfield field;
    NewMapParameters params;
    params.size = 65;
    ASSERT_TRUE(field.Create(params));
    Vec3 p = {32.0f, 0.0f, 30.5f};
    // Erode draws random numbers, so the seed keeps the run repeatable.
    std::srand(100);
    Smooth(field, p, 10.0f, 0.5f, 1.0f);
    Erode(field, p, 10.0f, 0.5f, 5.0f);
    for (int i = 0; i < 65 * 65; ++i)
        ASSERT_EQ(field.heights()[i], 16.25f);
}

TEST(Terraform, ErodeNearTheEdgeChangesNothing)
{
    Heightfield field;
    makeMap(field, 33, rolling);
    std::vector<float> before(field.heights(), field.heights() + 33 * 33);
    std::srand(100);
    // Erode keeps its square 9 vertices inside the grid. At (4, 4) with r = 4 the square starts at
    // 9 but ends at 8; at x = 28.5 it runs from 24 to 23; at z = 0 it ends at 4. Every square is
    // empty.
    for (Vec3 p : {Vec3{4.0f, 0, 4.0f}, Vec3{28.5f, 0, 16.0f}, Vec3{16.0f, 0, 0.0f}})
        Erode(field, p, 4.0f, 0.5f, 5.0f);
    EXPECT_EQ(std::vector<float>(field.heights(), field.heights() + 33 * 33), before);
}

TEST(Terraform, PushCapturesFirstAndIgnoresTinyMoves)
{
    Heightfield field;
    makeMap(field, 33, rolling);
    std::vector<float> before(field.heights(), field.heights() + 33 * 33);
    PushState state;
    Vec3 p = {15.3f, 0.0f, 15.6f};
    // The first call only captures the heights under the brush.
    Push(field, state, p, 5.0f, 0.5f, 1.0f);
    EXPECT_EQ(std::vector<float>(field.heights(), field.heights() + 33 * 33), before);
    // The move is 0.2² + 0.1² = 0.05, not above the 0.05 threshold, so it recaptures instead of
    // pushing.
    Vec3 nudge = {15.5f, 0.0f, 15.7f}; // 0.05 squared: hardly any movement
    Push(field, state, nudge, 5.0f, 0.5f, 1.0f);
    EXPECT_EQ(std::vector<float>(field.heights(), field.heights() + 33 * 33), before);
    Vec3 moved = {17.5f, 0.0f, 16.7f};
    Push(field, state, moved, 5.0f, 0.5f, 1.0f);
    EXPECT_NE(std::vector<float>(field.heights(), field.heights() + 33 * 33), before);
    // After a release the next stroke starts by capturing again.
    ResetPush(state);
    std::vector<float> after(field.heights(), field.heights() + 33 * 33);
    Vec3 next = {12.0f, 0.0f, 12.5f};
    Push(field, state, next, 5.0f, 0.5f, 1.0f);
    EXPECT_EQ(std::vector<float>(field.heights(), field.heights() + 33 * 33), after);
}

// Strokes along the edges and through the corners, where the squares around
// the intermediate positions are clamped to different sizes: every height
// stays a blend of existing heights (and the sanitizer build sees every
// buffer access).
TEST(Terraform, PushNearTheEdgesStaysInsideItsBuffer)
{
    Heightfield field;
    makeMap(field, 33, rolling);
    float lo = *std::min_element(field.heights(), field.heights() + 33 * 33);
    float hi = *std::max_element(field.heights(), field.heights() + 33 * 33);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> coord(0.0f, 32.0f);
    std::uniform_real_distribution<float> edge(0.0f, 3.0f);
    for (float radius : {1.0f, 3.5f, 8.0f, 40.0f}) {
        PushState state;
        for (int i = 0; i < 200; ++i) {
            // Mostly near an edge or a corner, sometimes anywhere.
            Vec3 p = {coord(rng), 0.0f, coord(rng)};
            // Thirds of the points hug the left edge, quarters the far z edge, and sevenths sit on
            // row z = 0, so clamped squares of different sizes follow each other.
            if (i % 3 == 0) p.x = edge(rng);
            if (i % 4 == 0) p.z = 32.0f - edge(rng);
            if (i % 7 == 0) p = {static_cast<float>(i % 33), 0.0f, 0.0f};
            // With softness 1 and strength 1 each blend factor is at most 1, so every new height
            // lies between existing heights.
            Push(field, state, p, radius, 1.0f, 1.0f);
        }
    }
    for (int i = 0; i < 33 * 33; ++i) {
        ASSERT_GE(field.heights()[i], lo - 1e-3f);
        ASSERT_LE(field.heights()[i], hi + 1e-3f);
    }
}

TEST(Terraform, RampHasSquareEndsAndNeedsTwoPlaces)
{
    Heightfield field;
    NewMapParameters params;
    params.size = 33;
    ASSERT_TRUE(field.Create(params));
    Vec3 a = {8.0f, 10.0f, 16.0f};
    Vec3 b = {24.0f, 30.0f, 16.0f};
    Ramp(field, a, b, 4.0f, 0.0f, 1.0f);
    // Along the centre line: the straight slope, from 10 to 30.
    EXPECT_NEAR(field.height(16, 16), 20.0f, 1e-4f);
    // (12, 18) projects to along = 4 of length 16, so 10 + 0.25·20 = 15. Its offset of 2 is inside
    // the half-width, and softness 0 applies the target fully.
    EXPECT_NEAR(field.height(12, 18), 15.0f, 1e-4f);
    // The foot of x = 8 is the end itself, not strictly between: square ends.
    for (int z = 0; z < 33; ++z) {
        for (int x : {0, 7, 8, 24, 25, 32})
            ASSERT_EQ(field.height(x, z), 16.25f) << x << "," << z;
    }
    // Outside the corridor's half-width nothing changes either.
    EXPECT_EQ(field.height(16, 11), 16.25f);
    EXPECT_EQ(field.height(16, 21), 16.25f);

    std::vector<float> before(field.heights(), field.heights() + 33 * 33);
    Vec3 same = {16.0f, 5.0f, 16.0f};
    Vec3 again = {16.0f, 60.0f, 16.0f};
    // Same x and z give zero length: no change, whatever the heights. The next ramp lies wholly
    // off the map.
    Ramp(field, same, again, 4.0f, 0.0f, 1.0f);
    Vec3 outA = {-5.0f, 0.0f, 40.0f};
    Vec3 outB = {50.0f, 0.0f, 40.0f};
    Ramp(field, outA, outB, 4.0f, 0.0f, 1.0f);
    EXPECT_EQ(std::vector<float>(field.heights(), field.heights() + 33 * 33), before);

    // A radius whose square underflows: the vertices on the centre line
    // take the slope, nothing divides by zero.
    Vec3 left = {8.0f, 10.0f, 16.0f};
    Vec3 right = {24.0f, 30.0f, 16.0f};
    // 1e-30 squared underflows to 0, so only vertices at offset 0 pass the half-width test.
    Ramp(field, left, right, 1e-30f, 1.0f, 1.0f);
    EXPECT_NEAR(field.height(16, 16), 20.0f, 1e-4f);
    EXPECT_EQ(field.height(16, 15), before[15 * 33 + 16]);
}

TEST(Terraform, BrushPointsOutsideTheMapAreIgnored)
{
    Heightfield field;
    makeMap(field, 17, rolling);
    std::vector<float> before(field.heights(), field.heights() + 17 * 17);
    PushState state;
    // The points lie left of x = 0, past the last vertex 16, or are NaN or infinite. Every tool
    // must skip them.
    for (Vec3 p : {Vec3{-0.5f, 0, 4}, Vec3{4, 0, 16.5f}, Vec3{NAN, 0, 3}, Vec3{3, 0, INFINITY}}) {
        Vec3 q = p;
        Raise(field, q, 3, 1, 5);
        Level(field, q, 3, 1, 5);
        Smooth(field, q, 3, 1, 5);
        Erode(field, q, 3, 1, 5);
        Push(field, state, q, 3, 1, 1);
        Point(field, q, 5);
    }
    // A radius of zero has no disc.
    Vec3 inside = {8, 0, 8};
    // The whole sequence must leave the map bit-for-bit unchanged.
    Raise(field, inside, 0.0f, 1.0f, 5.0f);
    EXPECT_EQ(std::vector<float>(field.heights(), field.heights() + 17 * 17), before);
}

TEST(Terraform, PointChangesExactlyOneVertexOnTheLargestMap)
{
    // On a 4097 map 4097 x 4095 + 4094 is odd and above 2^24: in floating
    // point it rounds to a neighbouring vertex.
    Heightfield field;
    NewMapParameters params;
    params.size = 4097;
    ASSERT_TRUE(field.Create(params));
    Vec3 p = {4094.0f, 0.0f, 4095.0f};
    Point(field, p, 3.0f);
    EXPECT_EQ(p.y, 16.25f);
    EXPECT_EQ(field.height(4094, 4095), 19.25f);
    EXPECT_EQ(field.height(4093, 4095), 16.25f);
    EXPECT_EQ(field.height(4095, 4095), 16.25f);
    EXPECT_EQ(field.maxHeight(), 19);
    // Cells form a 4096-wide grid. The cell maximum is 19.25 on a 0..255 scale of 65, ceil(75.52)
    // = 76; maxHeight truncates to 19.
    EXPECT_EQ(field.cellMax()[4095 * 4096 + 4094], static_cast<uint8_t>(std::ceil(19.25f * 255.0f / 65.0f)));
}

// What undo must save before Erode and Push: no height changes outside it,
// even when a drop walks off the brush square or the brush jumps far.
TEST(Terraform, ChangeRectanglesCoverEveryChange)
{
    const int n = 65;
    // Returns −1 if any height outside the rectangle changed, and otherwise how many inside
    // changed.
    auto outsideUnchanged = [n](const std::vector<float>& before, const Heightfield& field, GridRect rect) {
        int inside = 0;
        for (int z = 0; z < n; ++z) {
            for (int x = 0; x < n; ++x) {
                bool in = x >= rect.left && x <= rect.right && z >= rect.top && z <= rect.bottom;
                if (before[z * n + x] == field.height(x, z)) continue;
                if (!in) return -1;
                ++inside;
            }
        }
        return inside;
    };
    Heightfield field;
    makeMap(field, n, [](int x, int z) { return 30.0f + 12.0f * std::sin(0.5f * x) * std::cos(0.45f * z); });
    std::srand(100);
    for (Vec3 p : {Vec3{20.5f, 0, 20.5f}, Vec3{40.2f, 0, 31.7f}, Vec3{12.0f, 0, 50.0f}}) {
        std::vector<float> before(field.heights(), field.heights() + n * n);
        GridRect rect = ErodeChangeRect(p, 6.0f, n);
        Erode(field, p, 6.0f, 0.3f, 30.0f);
        // The erosion rectangle must contain at least one change and no changes outside it.
        EXPECT_GT(outsideUnchanged(before, field, rect), 0);
        GridRect square = clampRect(brushRect(p, 6.0f), n - 1, 0);
        // The walks do leave the brush square; without the reach the
        // rectangle would be too small.
        EXPECT_EQ(outsideUnchanged(before, field, square), -1);
    }
    PushState state;
    for (Vec3 p : {Vec3{10.5f, 0, 10.5f}, Vec3{12.5f, 0, 11.5f}, Vec3{50.3f, 0, 40.1f}, Vec3{20.2f, 0, 55.4f}}) {
        std::vector<float> before(field.heights(), field.heights() + n * n);
        GridRect rect = PushChangeRect(state, p, 5.0f, n);
        Push(field, state, p, 5.0f, 0.5f, 1.0f);
        // At least zero changes, since the first point only captures; the jumps to (50.3, 40.1)
        // and (20.2, 55.4) test the rectangle over long moves.
        EXPECT_GE(outsideUnchanged(before, field, rect), 0);
    }
}

// After any tool, the derived grids must equal a whole-map refresh: the
// rectangle each tool refreshes covers everything it changed.
TEST(Terraform, EveryToolRefreshesWhatItChanged)
{
    const int n = 65;
    auto check = [n](Heightfield& field, const char* tool) {
        Heightfield whole;
        NewMapParameters params;
        params.size = n;
        ASSERT_TRUE(whole.Create(params));
        for (int i = 0; i < n * n; ++i)
            whole.setHeight(i % n, i / n, field.heights()[i]);
        whole.UpdateRegion(0, 0, n - 1, n - 1);
        whole.UpdateErrors(0, 0, n - 1, n - 1);
        EXPECT_EQ(field.maxHeight(), whole.maxHeight()) << tool;
        EXPECT_EQ(field.minHeight(), whole.minHeight()) << tool;
        for (int i = 0; i < n * n; ++i) {
            ASSERT_EQ(field.vertices()[i].y, field.heights()[i]) << tool;
            ASSERT_EQ(field.midpointErrors()[i], whole.midpointErrors()[i]) << tool << " error at " << i;
        }
        for (int i = 0; i < (n - 1) * (n - 1); ++i)
            ASSERT_EQ(field.cellMax()[i], whole.cellMax()[i]) << tool;
    };
    auto hilly = [](int x, int z) { return 30.0f + 12.0f * std::sin(0.3f * x) * std::cos(0.25f * z); };
    std::srand(100);
    Heightfield field;
    makeMap(field, n, hilly);
    PushState state;
    for (float cx : {31.4f, 2.2f, 62.7f}) {
        Vec3 p = {cx, 0, 33.3f};
        // Amount 30 on peaks up to 42 reaches the 65 cap, so the clamped maximum is checked too.
        Raise(field, p, 6, 0.7f, 30); // reaches the height scale on the peaks
        check(field, "raise");
        p.y = 5.0f;
        Level(field, p, 7, 0.3f, 40);
        check(field, "level");
        Smooth(field, p, 8, 0.5f, 3);
        check(field, "smooth");
        Erode(field, p, 8, 0.5f, 10);
        check(field, "erode");
        Push(field, state, p, 5, 0.5f, 1);
        Vec3 q = {cx + 4.0f, 0, 30.1f};
        Push(field, state, q, 5, 0.5f, 1);
        check(field, "push");
        Vec3 a = {cx, 10, 5.5f}, b = {cx + 3.0f, 50, 60.2f};
        Ramp(field, a, b, 4, 0.5f, 1);
        check(field, "ramp");
        // z = 64 is the last row, so Point works on the map's edge.
        Vec3 v = {std::floor(cx), 0, 64.0f};
        Point(field, v, 7);
        check(field, "point");
    }
}

// ---- Golden tests: each tool on a small rolling map -------------------------

TEST(TerraformGolden, Raise)
{
    Heightfield field;
    makeMap(field, 33, rolling);
    Grid g(field);
    const float px = 15.3f, pz = 17.6f, r = 6.0f, s = 0.8f, a = 2.5f;
    float py = g.sample(px, pz);
    int x0, z0, x1, z1;
    g.square(px, pz, r, 0, x0, z0, x1, z1);
    for (int z = z0; z <= z1; ++z) {
        for (int x = x0; x <= x1; ++x) {
            // Raise measures distance in three dimensions, including the height difference from
            // py, so steep ground beside the point can fall outside the ball.
            float d2 = (pz - z) * (pz - z) + (px - x) * (px - x) + (py - g.at(x, z)) * (py - g.at(x, z));
            if (d2 > r * r) continue;
            g.at(x, z) = std::clamp(g.at(x, z) + weight(std::sqrt(d2), r, s) * a, 0.0f, 65.0f);
        }
    }
    Vec3 p = {px, 0.0f, pz};
    Raise(field, p, r, s, a);
    EXPECT_NEAR(p.y, py, 1e-4f);
    expectSame(field, g, "raise");
}

TEST(TerraformGolden, Level)
{
    Heightfield field;
    makeMap(field, 33, rolling);
    Grid g(field);
    const float px = 20.5f, pz = 12.25f, t = 22.0f, r = 7.0f, s = 0.6f, a = 1.5f;
    int x0, z0, x1, z1;
    g.square(px, pz, r, 0, x0, z0, x1, z1);
    for (int z = z0; z <= z1; ++z) {
        for (int x = x0; x <= x1; ++x) {
            float d2 = (pz - z) * (pz - z) + (px - x) * (px - x);
            // Vertices already at the target are skipped.
            if (g.at(x, z) == t || d2 > r * r) continue;
            g.at(x, z) = toward(g.at(x, z), t, weight(std::sqrt(d2), r, s) * a);
        }
    }
    Vec3 p = {px, t, pz};
    Level(field, p, r, s, a);
    expectSame(field, g, "level");
}

TEST(TerraformGolden, Smooth)
{
    Heightfield field;
    makeMap(field, 33, rolling);
    Grid g(field);
    const float px = 3.5f, pz = 16.0f, r = 6.0f, s = 0.4f, a = 0.8f;
    int x0, z0, x1, z1;
    // A margin of 1 keeps every 3 × 3 neighbourhood inside the grid. At px = 3.5 the square would
    // start at 3 − 6 = −3 and is cut to 1.
    g.square(px, pz, r, 1, x0, z0, x1, z1);
    EXPECT_EQ(x0, 1); // the square is cut by the margin at the left edge
    for (int z = z0; z <= z1; ++z) {
        for (int x = x0; x <= x1; ++x) {
            float d2 = (pz - z) * (pz - z) + (px - x) * (px - x);
            if (d2 > r * r) continue;
            float sum = 0.0f;
            for (int dz = -1; dz <= 1; ++dz) {
                for (int dx = -1; dx <= 1; ++dx)
                    sum += g.at(x + dx, z + dz);
            }
            // 0.11111111 is the multiplier for 1/9, as in the tool.
            float avg = sum * 0.11111111f;
            if (avg == g.at(x, z)) continue;
            g.at(x, z) = toward(g.at(x, z), avg, weight(std::sqrt(d2), r, s) * a);
        }
    }
    Vec3 p = {px, 0.0f, pz};
    Smooth(field, p, r, s, a);
    expectSame(field, g, "smooth");
}

TEST(TerraformGolden, Erode)
{
    Heightfield field;
    makeMap(field, 33, rolling);
    Grid g(field);
    const int n = 33;
    const float px = 20.4f, pz = 19.7f, r = 6.0f, s = 0.5f, a = 4.0f;
    const float e0 = a * 0.1f;
    int left, top, right, bottom;
    // Margin 9: x runs from 14 to min(27, 23) = 23 and z from 13 to 23, so w = 9, hgt = 10 and the
    // loop drops 91 times.
    g.square(px, pz, r, 9, left, top, right, bottom);
    int w = right - left, hgt = bottom - top;
    ASSERT_GT(w, 0);
    ASSERT_GT(hgt, 0);
    auto avg9 = [&](int i) {
        float sum = 0.0f;
        for (int dz = -1; dz <= 1; ++dz) {
            for (int dx = -1; dx <= 1; ++dx)
                sum += g.h[i + dz * n + dx];
        }
        return sum * 0.11111111f;
    };
    // The eight neighbours as flat-index offsets.
    const int offsets[8] = {1, -1, n, n + 1, n - 1, -n, -n + 1, -n - 1};
    std::srand(100);
    for (int drop = 0; drop < w * hgt + 1; ++drop) {
        // Drops start in [left, right) and [top, bottom): the far edges are never chosen.
        int x = left + std::rand() % w;
        int z = top + std::rand() % hgt;
        float d2 = (pz - z) * (pz - z) + (px - x) * (px - x);
        if (d2 > r * r) continue;
        float e = weight(std::sqrt(d2), r, s) * e0;
        int cur = z * n + x, prev = -1;
        for (int step = 0; step < 8; ++step) {
            // Lowest and second-lowest negative drops among the neighbours.
            float best = 0.0f, second = 0.0f;
            int bestAt = -1, secondAt = -1;
            for (int o : offsets) {
                int nb = cur + o;
                // A drop never steps straight back to the vertex it just left.
                if (nb == prev) continue;
                float diff = g.h[nb] - g.h[cur];
                if (diff < best) {
                    second = best, secondAt = bestAt;
                    best = diff, bestAt = nb;
                } else if (diff < second) {
                    second = diff, secondAt = nb;
                }
            }
            // No lower neighbour: the walk stops.
            if (bestAt < 0) break;
            int next = bestAt;
            float D = -best;
            // When the two lowest drops differ by less than 1, a coin flip may take the second.
            // Skipping this rand call would throw off every later drop.
            if (secondAt >= 0 && second - best < 1.0f && std::rand() % 2 != 0) next = secondAt, D = -second;
            // No step removes more than 0.75 of the drop's depth D.
            float take = std::min(D * e, 0.75f * D);
            // Both vertices must lie strictly between index n + 1 and n(n − 1) − 1. Otherwise the
            // walk moves on without changing anything.
            if (n + 1 < cur && cur < n * (n - 1) - 1 && n + 1 < next && next < n * (n - 1) - 1) {
                g.h[cur] = std::max(g.h[cur] - take, 0.0f);
                float s1 = (avg9(cur) - g.h[cur]) * e * 2.0f;
                if (s1 >= take) s1 = take * 0.5f;
                g.h[cur] += s1;
                // Shallow drops, with D below 1, carry proportionally less to the next vertex.
                if (std::sqrt(D) < 1.0f) take *= D;
                g.h[next] = std::min(g.h[next] + take * 0.5f, 65.0f);
                float s2 = (avg9(next) - g.h[next]) * e * 2.0f;
                if (s2 < take * 0.5f) g.h[next] += s2;
            }
            prev = cur;
            cur = next;
        }
    }
    std::srand(100);
    Vec3 p = {px, 0.0f, pz};
    Erode(field, p, r, s, a);
    // Tolerance 0: the walk must reproduce the tool exactly.
    expectSame(field, g, "erode", 0.0f);
}

TEST(TerraformGolden, Push)
{
    Heightfield field;
    makeMap(field, 33, rolling);
    Grid g(field);
    const float r = 4.0f, s = 0.5f, a = 0.85f;
    // 4·0.01·3 + 2·0.5 + 1 = 2.12 cells, the longest move handled in one step.
    const float stepLen = r * 0.01f * 3.0f + 2.0f * s + 1.0f;
    // The stroke's state, kept as the description has it: the buffer is
    // the square's heights in row order, read back by running index.
    Vec3 last = {-100.0f, -100.0f, -100.0f};
    std::vector<float> buffer;
    auto capture = [&](Vec3 q) {
        int x0, z0, x1, z1;
        g.square(q.x, q.z, r, 1, x0, z0, x1, z1);
        buffer.clear();
        for (int z = z0; z <= z1; ++z) {
            for (int x = x0; x <= x1; ++x)
                buffer.push_back(g.at(x, z));
        }
        last = q;
    };
    auto push = [&](Vec3 p) {
        float M = (last.x - p.x) * (last.x - p.x) + (last.z - p.z) * (last.z - p.z);
        // No buffer, or a move of at most 0.05 squared, only recaptures.
        if (buffer.empty() || M <= 0.05f) return capture(p);
        float dx = p.x - last.x, dz = p.z - last.z;
        float inv = FastInvSqrt(dx * dx + dz * dz);
        dx *= inv, dz *= inv;
        Vec3 q = p;
        // A long move starts one step of 2.02 from the last point instead of jumping straight to
        // p.
        if (M > stepLen * stepLen) q = {last.x + (stepLen - 0.1f) * dx, last.y, last.z + (stepLen - 0.1f) * dz};
        // Each step blends the disc toward the buffered heights, matched by running index k, then
        // recaptures and advances 2.02. It stops once the last capture is within 2.12 of p, after
        // at most 60 steps.
        for (int i = 0; i < 60; ++i) {
            int x0, z0, x1, z1;
            g.square(q.x, q.z, r, 1, x0, z0, x1, z1);
            int k = 0;
            for (int z = z0; z <= z1; ++z) {
                for (int x = x0; x <= x1; ++x, ++k) {
                    float d2 = (q.z - z) * (q.z - z) + (q.x - x) * (q.x - x);
                    if (d2 > r * r) continue;
                    float f = weight(std::sqrt(d2), r, s) * a;
                    // A factor above 1 is replaced by 0.5, not by 1.
                    if (f > 1.0f) f = 0.5f;
                    g.at(x, z) = (1.0f - f) * g.at(x, z) + f * buffer[k];
                }
            }
            capture(q);
            q = {q.x + (stepLen - 0.1f) * dx, q.y, q.z + (stepLen - 0.1f) * dz};
            if ((last.x - p.x) * (last.x - p.x) + (last.z - p.z) * (last.z - p.z) <= stepLen * stepLen) break;
        }
    };
    // A short move, then a long one that takes several steps.
    const Vec3 path[] = {{12.3f, 0, 14.6f}, {13.45f, 0, 15.2f}, {24.7f, 0, 22.9f}, {25.1f, 0, 23.3f}};
    for (Vec3 p : path)
        push(p);
    PushState state;
    for (Vec3 p : path)
        Push(field, state, p, r, s, a);
    expectSame(field, g, "push");
}

TEST(TerraformGolden, Ramp)
{
    Heightfield field;
    makeMap(field, 33, rolling);
    Grid g(field);
    const Vec3 A = {6.2f, 12.0f, 25.5f}, B = {27.0f, 31.0f, 9.3f};
    const float r = 3.5f, s = 0.7f, strength = 0.8f;
    const float ux = B.x - A.x, uz = B.z - A.z, L = std::sqrt(ux * ux + uz * uz);
    float px = -uz / L, py = 0.0f, pz = ux / L;
    // The perpendicular is already unit length, but FastNormalize is applied again so its rounding
    // matches the tool's.
    FastNormalize(px, py, pz);
    // The work box is both ends' box widened by 5 and kept one vertex inside the 33-vertex grid.
    int x0 = std::max(static_cast<int>(std::floor(std::min(A.x, B.x))) - 5, 1);
    int z0 = std::max(static_cast<int>(std::floor(std::min(A.z, B.z))) - 5, 1);
    int x1 = std::min(static_cast<int>(std::ceil(std::max(A.x, B.x))) + 5, 31);
    int z1 = std::min(static_cast<int>(std::ceil(std::max(A.z, B.z))) + 5, 31);
    for (int z = z0; z <= z1; ++z) {
        for (int x = x0; x <= x1; ++x) {
            float sd = px * (x - A.x) + pz * (z - A.z);
            // The negated test also rejects a NaN offset.
            if (!(std::fabs(sd) < r)) continue;
            float fx = x - sd * px, fz = z - sd * pz;
            // The foot of the vertex must lie strictly between A and B, so the ends are cut
            // square.
            if (!((fx - A.x) * (B.x - fx) + (fz - A.z) * (B.z - fz) > 0.0f)) continue;
            float along = std::sqrt((fx - A.x) * (fx - A.x) + (fz - A.z) * (fz - A.z));
            float target = A.y + (along / L) * (B.y - A.y);
            // q is 0 on the centre line, giving the slope height, and s at the edge, so softness
            // keeps part of the old height there.
            float q = s * sd * sd / (r * r);
            float h = g.at(x, z);
            // Strength blends the shaped result with the untouched height.
            g.at(x, z) = strength * ((1.0f - q) * target + q * h) + (1.0f - strength) * h;
        }
    }
    Vec3 a = A, b = B;
    Ramp(field, a, b, r, s, strength);
    expectSame(field, g, "ramp");
}

TEST(TerraformGolden, Point)
{
    Heightfield field;
    makeMap(field, 33, rolling);
    Grid g(field);
    // Point adds the amount to exactly one vertex. The expected p.y is the height before the
    // change.
    g.at(11, 21) += 1.75f;
    Vec3 p = {11.0f, 0.0f, 21.0f};
    Point(field, p, 1.75f);
    EXPECT_FLOAT_EQ(p.y, rolling(11, 21));
    expectSame(field, g, "point", 0.0f);
}
