// Brush strokes through the one controller the mouse, the batch commands
// and plug-ins share: amounts, undo entries, relighting and painting.
#include "tools/brush_controller.h"

#include "shared/status_text.h"
#include "terrain/heightfield.h"
#include "terrain/new_map_parameters.h"
#include "texturing/light_settings.h"
#include "texturing/texture_layers.h"
#include "tools/paint.h"
#include "tools/undo_stack.h"

#include "../texturing/layer_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace layer_test;

namespace {

class BrushControllerTest : public ::testing::Test {
protected:
    // Hills of side 65, a lightmap of lightSize texels, a light low enough
    // to cast shadows several cells long.
    void SetUp() override { makeMap(64); }
    // Steps run in a fixed order: the field gets its heights and derived data before the lightmap
    // is pointed at it, the layers are created and lit, and only then are the undo stack and the
    // controller bound. Calling it again rebuilds everything, so each test case starts from fresh
    // terrain and an empty history.
    void makeMap(int lightSize)
    {
        NewMapParameters params;
        params.size = 65;
        params.colorMapSize = 128;
        params.detailMapSize = 128;
        params.lightMapSize = lightSize;
        ASSERT_TRUE(field.Create(params));
        // Heights are 12 + 6·sin(0.21x)·cos(0.17z), so they stay between 6 and 18. Every row at x
        // = 0 is exactly 12.
        for (int z = 0; z < 65; ++z)
            for (int x = 0; x < 65; ++x)
                field.setHeight(x, z, 12.0f + 6.0f * std::sin(x * 0.21f) * std::cos(z * 0.17f));
        // Corners are inclusive vertex indices, so 0..64 covers the whole 65-vertex grid.
        field.UpdateRegion(0, 0, 64, 64);
        field.UpdateErrors(0, 0, 64, 64);
        layers.lightmap.setHeightfield(&field);
        layers.lightmap.setLightSettings(&light);
        layers.setGrid(65, 0);
        layers.createForNewMap(LayerParameters(params));
        relightWholeMap();
        history.setTerrain(&field, &layers);
        brushes.setTarget(&field, &layers, &history);
    }

    // Both the initial lighting and the reference for the tool test: a stroke's relit texels must
    // equal what this whole-map pass produces.
    void relightWholeMap() { layers.lightmap.UpdateRegion({0, 0, 65, 65}, true); }

    // A row-major copy of all 65 × 65 heights, so two states can be compared exactly with ==.
    std::vector<float> heights() const { return {field.heights(), field.heights() + 65 * 65}; }
    std::vector<uint8_t> lightTexels() const { return TileCopy(layers.lightmap, 0); }
    // The controller's apply calls take a point on the surface, so y is read from the current
    // terrain at (x, z).
    Vec3 ground(float x, float z) const { return {x, field.GetHeight(x, z), z}; }

    static BrushSettings Brush(float radius, float softness = 1.0f, float strength = 0.5f)
    {
        BrushSettings brush;
        brush.radius = radius;
        brush.softness = softness;
        brush.strength = strength;
        return brush;
    }

    // Normalising (0.8, 0.35, -0.2) divides by √0.8025 ≈ 0.896, giving y ≈ 0.39: a sun low over
    // the horizon whose shadows run several cells.
    LightSettings light = [] {
        LightSettings low;
        const float x = 0.8f, y = 0.35f, z = -0.2f, k = 1.0f / std::sqrt(x * x + y * y + z * z);
        low.direction[0] = x * k;
        low.direction[1] = y * k;
        low.direction[2] = z * k;
        return low;
    }();
    RecordingUploader uploader;
    MessageRecorder messages;
    Heightfield field;
    TextureLayers layers;
    UndoStack history;
    BrushController brushes;
};

TEST(BrushAmounts, FrameAmountsPerTool)
{
    BrushSettings brush;
    brush.strength = 0.5f;
    // Only the ctrl member is named in the code, so the other fields are shown only through the
    // expected amounts below.
    const BrushFrame frame{0.02f, -10.0f, false, 100.0f};
    BrushFrame ctrl = frame;
    ctrl.ctrl = true;
    // The product 0.02 · 0.25 · 100 = 0.5. Raise and Lower use it directly, ctrl negates it,
    // Smooth halves it to 0.25, and Level holds it positive even with ctrl down.
    const float rate = 0.02f * 0.25f * 100.0f;
    struct Case {
        TerraformTool tool;
        BrushFrame frame;
        float amount;
    } cases[] = {
        {TerraformTool::Raise, frame, rate},         {TerraformTool::Raise, ctrl, -rate},
        {TerraformTool::Lower, frame, rate},         {TerraformTool::Lower, ctrl, -rate},
        {TerraformTool::Level, ctrl, rate},          {TerraformTool::Erode, frame, rate},
        {TerraformTool::Smooth, frame, rate * 0.5f}, {TerraformTool::Grab, frame, 10.0f * 0.5f * 0.4f},
        {TerraformTool::Push, frame, 0.625f},        {TerraformTool::Point, frame, 10.0f * 0.02f},
        {TerraformTool::Ramp, frame, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(TerraformFrameAmount(c.tool, brush, c.frame), c.amount) << static_cast<int>(c.tool);

    // With 1.0 as the last argument both kinds give 1 whatever the first. At 0.5, Detail with
    // 0.001 expects 0.033 · 0.25 · 8 = 0.066, and Colour with 0.1 expects 0.1 · 0.25 · 7 = 0.175.
    EXPECT_FLOAT_EQ(PaintFrameAmount(PaintKind::Detail, 0.5f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(PaintFrameAmount(PaintKind::Colour, 0.001f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(PaintFrameAmount(PaintKind::Detail, 0.001f, 0.5f), 0.033f * 0.25f * 8.0f);
    EXPECT_FLOAT_EQ(PaintFrameAmount(PaintKind::Colour, 0.1f, 0.5f), 0.1f * 0.25f * 7.0f);

    float rgba[4];
    // The expected channels take the top byte as alpha and the next three as red, green and blue,
    // each multiplied by about 1/255.
    SplitColour(0x80FF4000u, rgba);
    EXPECT_FLOAT_EQ(rgba[0], 255 * 0.003921569f);
    EXPECT_FLOAT_EQ(rgba[1], 64 * 0.003921569f);
    EXPECT_FLOAT_EQ(rgba[2], 0.0f);
    EXPECT_FLOAT_EQ(rgba[3], 128 * 0.003921569f);
}

TEST(BrushAmounts, ToolNames)
{
    const char* names[] = {"raise", "lower", "level", "grab", "smooth", "erode", "push", "ramp", "point"};
    // The names' array order is the enum order, so the loop checks the lookup and kConstant table
    // against the same index.
    for (int i = 0; i < 9; ++i) {
        TerraformTool tool = TerraformTool::Raise;
        ASSERT_TRUE(TerraformToolByName(names[i], tool)) << names[i];
        EXPECT_EQ(static_cast<int>(tool), i);
        EXPECT_STREQ(kTerraformToolNames[i], names[i]);
    }
    TerraformTool tool;
    EXPECT_FALSE(TerraformToolByName("sculpt", tool));
    // Lookup is case-sensitive, and a null name is rejected rather than dereferenced.
    EXPECT_FALSE(TerraformToolByName("Raise", tool));
    EXPECT_FALSE(TerraformToolByName(nullptr, tool));
}

// Every tool: a stroke changes the heights exactly as the algorithm calls
// by hand, is one history entry that undoes to the start, and the release
// relights every texel the change reaches, shadows included, with texels
// narrower than, as wide as and wider than a cell.
TEST_F(BrushControllerTest, EveryToolIsOneEntryAndLeavesTheLightmapUpToDate)
{
    struct Case {
        TerraformTool tool;
        std::vector<Vec3> path; // x, z; y from the ground
        float amount;
    } cases[] = {
        {TerraformTool::Raise, {{30, 0, 30}, {34, 0, 31}, {38, 0, 33}}, 3.0f},
        {TerraformTool::Lower, {{30, 0, 30}, {33, 0, 30}}, 2.0f},
        {TerraformTool::Level, {{25, 0, 30}, {28, 0, 30}}, 0.6f},
        {TerraformTool::Grab, {{30, 0, 30}, {45, 0, 45}}, 4.0f},
        {TerraformTool::Smooth, {{30, 0, 30}, {31, 0, 30}}, 0.5f},
        {TerraformTool::Erode, {{30, 0, 30}, {32, 0, 32}}, 1.0f},
        {TerraformTool::Push, {{20, 0, 20}, {24, 0, 22}, {28, 0, 24}}, 0.625f},
        {TerraformTool::Ramp, {{15, 0, 30}, {30, 0, 30}, {48, 0, 34}}, 0.0f},
        {TerraformTool::Point, {{30, 0, 30}, {40, 0, 40}}, 5.0f},
    };
    // A 65-vertex map has 64 cells, so 32, 64 and 128 texels give two cells per texel, one, and
    // half a cell. makeMap runs per case so every tool starts on the same terrain with an empty
    // history.
    for (int lightSize : {32, 64, 128})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << kTerraformToolNames[static_cast<int>(c.tool)] << ", lightmap " << lightSize);
            makeMap(lightSize);
            const std::vector<float> start = heights();

            // The same applications by hand on a copy of the heights.
            Heightfield byHand;
            // Only the heights are compared, so this copy gets no colour, light or error data.
            NewMapParameters params;
            params.size = 65;
            ASSERT_TRUE(byHand.Create(params));
            for (int i = 0; i < 65 * 65; ++i)
                byHand.setHeight(i % 65, i / 65, start[static_cast<size_t>(i)]);
            byHand.UpdateRegion(0, 0, 64, 64);
            // Radius 5 and softness 0.8 match the literals in the by-hand calls below. Strength
            // 0.7 reaches them only through Ramp.
            const BrushSettings brush = Brush(5.0f, 0.8f, 0.7f);
            PushState push;
            // Grab and Point keep working at the press point with its original height. Each
            // by-hand step therefore reuses first, while the other tools re-sample the ground
            // under every point.
            Vec3 first = {c.path[0].x, byHand.GetHeight(c.path[0].x, c.path[0].z), c.path[0].z};
            for (const Vec3& at : c.path) {
                Vec3 p = {at.x, byHand.GetHeight(at.x, at.z), at.z};
                switch (c.tool) {
                case TerraformTool::Raise:
                    Raise(byHand, p, 5.0f, 0.8f, c.amount);
                    break;
                case TerraformTool::Lower:
                    // Lowering is Raise with the amount negated.
                    Raise(byHand, p, 5.0f, 0.8f, -c.amount);
                    break;
                case TerraformTool::Level:
                    Level(byHand, p, 5.0f, 0.8f, c.amount);
                    break;
                case TerraformTool::Grab:
                    Raise(byHand, first, 5.0f, 0.8f, c.amount);
                    break;
                case TerraformTool::Smooth:
                    Smooth(byHand, p, 5.0f, 0.8f, c.amount);
                    break;
                case TerraformTool::Erode:
                    Erode(byHand, p, 5.0f, 0.8f, c.amount);
                    break;
                case TerraformTool::Push:
                    Push(byHand, push, p, 5.0f, 0.8f, c.amount);
                    break;
                case TerraformTool::Point:
                    Point(byHand, first, c.amount);
                    break;
                case TerraformTool::Ramp:
                    break;
                }
            }
            // Ramp ignores the middle points: one application from the press point to the release
            // point, with the strength taken from the brush.
            if (c.tool == TerraformTool::Ramp) {
                Vec3 last = {c.path.back().x, byHand.GetHeight(c.path.back().x, c.path.back().z), c.path.back().z};
                Ramp(byHand, first, last, 5.0f, 0.8f, 0.7f);
            }

            brushes.beginTerraform(c.tool, brush);
            for (const Vec3& at : c.path)
                brushes.applyTerraform(ground(at.x, at.z), c.amount);
            brushes.endTerraform();
            EXPECT_FALSE(brushes.strokeActive());
            // The stroke has been relit by the time endTerraform returns, so no dirty area may
            // remain.
            EXPECT_TRUE(brushes.dirtyRect().empty());

            if (c.tool != TerraformTool::Erode) { // erosion draws random numbers
                const std::vector<float> expected(byHand.heights(), byHand.heights() + 65 * 65);
                EXPECT_TRUE(heights() == expected) << "heights differ from the algorithm's";
            }
            EXPECT_NE(heights(), start) << "nothing changed";

            // If the lightmap after the stroke equals a fresh whole-map relight, every texel the
            // change could shade or unshade was updated.
            const std::vector<uint8_t> lit = lightTexels();
            relightWholeMap();
            EXPECT_TRUE(lit == lightTexels()) << "ground the stroke changed was not relit";

            ASSERT_EQ(history.count(), 1);
            EXPECT_STREQ(history.entry(0).name.c_str(), kTerraformToolNames[static_cast<int>(c.tool)]);
            // Undo must bring back exactly the start heights, so the single entry holds the whole
            // stroke.
            history.undo();
            EXPECT_TRUE(heights() == start) << "undo did not restore the heights";
        }
}

TEST_F(BrushControllerTest, EveryPressOpensANewEntryAndARampInPlaceChangesNothing)
{
    for (int stroke = 0; stroke < 2; ++stroke) {
        brushes.beginTerraform(TerraformTool::Raise, Brush(4.0f));
        brushes.applyTerraform(ground(30, 30), 1.0f);
        brushes.applyTerraform(ground(31, 30), 1.0f);
        brushes.endTerraform();
    }
    EXPECT_EQ(history.count(), 2);

    const std::vector<float> before = heights();
    // A ramp whose press and release fall on the same spot has no length. It must change no height
    // and push no entry, so the count stays at 2.
    brushes.beginTerraform(TerraformTool::Ramp, Brush(4.0f));
    brushes.applyTerraform(ground(20, 20), 0.0f);
    brushes.applyTerraform(ground(20, 20), 0.0f);
    brushes.endTerraform();
    EXPECT_TRUE(heights() == before);
    EXPECT_EQ(history.count(), 2);

    // A new map drops a stroke in progress: nothing of it reaches the new one.
    brushes.beginTerraform(TerraformTool::Raise, Brush(4.0f));
    // Rebinding the target mid-stroke abandons the stroke: the next apply must not paint into the
    // new terrain.
    brushes.setTarget(&field, &layers, &history);
    brushes.applyTerraform(ground(30, 30), 1.0f);
    EXPECT_TRUE(heights() == before);
}

TEST_F(BrushControllerTest, DetailPaintingTakesTheSlopeButtonsAndLeavesTheScale)
{
    // All four slope buttons mean every slope, as none do: both paint the same.
    std::vector<std::vector<uint8_t>> results;
    for (bool allButtons : {false, true}) {
        // Each pass rebuilds the map, so both paint identical ground and each history holds only
        // its own entry.
        SetUp();
        // Softness 0 gives full weight across the whole disc, since the falloff sin((1 − 0)·π/2)
        // is 1.
        BrushSettings brush = Brush(6.0f, 0.0f);
        brush.scale = 7.5f;
        for (bool& button : brush.slopeButtons)
            button = allButtons;
        // Slot index 1 is reported to the user as "paint detail 2".
        brushes.beginDetail(1, brush);
        brushes.applyPaint(ground(30, 30), 1.0f);
        brushes.applyPaint(ground(33, 30), 1.0f);
        brushes.endPaint();
        results.push_back(TileCopy(layers.detailMask1, 0));
        EXPECT_FLOAT_EQ(layers.detailScales[1], 7.5f);
        ASSERT_EQ(history.count(), 1);
        EXPECT_STREQ(history.entry(0).name.c_str(), "paint detail 2");
    }
    EXPECT_TRUE(results[0] == results[1]);
    // At full weight under the brush centre: slot 2 only.
    const int t = layers.detailMask1.tileSize();
    // Vertex 30 of 64 maps to texel 30·t/64 in each direction, at 4 bytes per texel. For t = 128
    // that is texel (60, 60), byte (60·128 + 60)·4.
    const size_t centre = (static_cast<size_t>(30 * t / 64) * t + 30 * t / 64) * 4;
    EXPECT_EQ(results[0][centre + 0], 0);
    EXPECT_EQ(results[0][centre + 1], 255);

    // One slope button limits the painting: flat-ish ground is left alone
    // under a button for steep slopes only.
    SetUp();
    BrushSettings steep = Brush(6.0f, 0.0f);
    // Only the fourth slope button is set. Per the test's own comment that restricts painting to
    // steep slopes, so the gentle hills near (30, 30) must come out differently.
    steep.slopeButtons[3] = true;
    brushes.beginDetail(1, steep);
    brushes.applyPaint(ground(30, 30), 1.0f);
    brushes.endPaint();
    EXPECT_NE(TileCopy(layers.detailMask1, 0), results[0]);
}

TEST_F(BrushControllerTest, ColourPaintingSplitsTheColourAndRecordsOneEntry)
{
    brushes.beginColour(0xFF0000FFu, Brush(3.0f, 0.0f), nullptr);
    brushes.applyPaint(ground(20, 40), 1.0f);
    brushes.applyPaint(ground(21, 40), 1.0f);
    brushes.endPaint();
    const int t = layers.colourMap.tileSize();
    // The colour map stores 3 bytes per pixel. The pixel is found the same way as the detail
    // centre, from vertex (20, 40).
    uint8_t* pixel = layers.colourMap.tile(0) + (static_cast<size_t>(40 * t / 64) * t + 20 * t / 64) * 3;
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 255);
    ASSERT_EQ(history.count(), 1);
    EXPECT_STREQ(history.entry(0).name.c_str(), "paint color");
    history.undo();
    // The address is computed again after undo instead of reusing the earlier pointer.
    pixel = layers.colourMap.tile(0) + (static_cast<size_t>(40 * t / 64) * t + 20 * t / 64) * 3;
    EXPECT_EQ(pixel[0], 255) << "undo left the paint";
}

TEST_F(BrushControllerTest, WholeLightmapSaysWhenItIsDone)
{
    const size_t bytes = lightTexels().size();
    // Zeroing the tile first means any byte still 0 afterwards was not written by the generation
    // pass.
    std::fill(layers.lightmap.tile(0), layers.lightmap.tile(0) + bytes, uint8_t(0));
    brushes.generateEntireLightmap(true);
    const std::vector<uint8_t> lit = lightTexels();
    EXPECT_EQ(std::count(lit.begin(), lit.end(), uint8_t(0)), 0);
    EXPECT_STREQ(GetStatusText(), "Lightmap generated");
}

} // namespace
