// The tool controller driven by scripted frames of input, as the editor's
// frame drives it: buttons, keys, mouse motion and the pick under the
// cursor, against the heights, masks, history entries and dirty
// rectangles they leave.
#include "tools/tool_controller.h"

#include "camera/camera.h"
#include "props/property_table.h"
#include "shared/input_state.h"
#include "terrain/heightfield.h"
#include "terrain/new_map_parameters.h"
#include "texturing/light_settings.h"
#include "texturing/texture_layers.h"
#include "tools/undo_stack.h"

#include "../texturing/layer_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace layer_test;

namespace {

constexpr int kSide = 65;
constexpr float kMiss = -1.0f;

// One frame of input. held: keys and the left button down during the
// frame ('L' left button, 'C' Ctrl, 'S' Shift, 'A' Alt, '_' Space);
// tapped: keys pressed and released before it ('Z', 'T' Tab, 'K' Caps
// Lock). x, z: the pick (x = kMiss: off the terrain).
struct Step {
    const char* held = "";
    float x = kMiss;
    float z = kMiss;
    float dy = 0.0f;
    const char* tapped = "";
    float dt = 0.02f;
    float fps = 50.0f;
};

int keyFor(char c)
{
    switch (c) {
    case 'C':
        return vk::Control;
    case 'S':
        return vk::Shift;
    case 'A':
        return vk::Alt;
    case '_':
        return vk::Space;
    case 'T':
        return vk::Tab;
    case 'K':
        return vk::CapsLock;
    default:
        return c;
    }
}

class ToolControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NewMapParameters params;
        params.size = kSide;
        params.colorMapSize = 128;
        params.detailMapSize = 128;
        params.lightMapSize = 64;
        ASSERT_TRUE(field.Create(params));
        for (int z = 0; z < kSide; ++z)
            for (int x = 0; x < kSide; ++x)
                field.setHeight(x, z, 12.0f + 6.0f * std::sin(x * 0.21f) * std::cos(z * 0.17f));
        field.UpdateRegion(0, 0, kSide - 1, kSide - 1);
        field.UpdateErrors(0, 0, kSide - 1, kSide - 1);
        layers.lightmap.setHeightfield(&field);
        layers.setGrid(kSide, 0);
        layers.createForNewMap(LayerParameters(params));
        layers.lightmap.UpdateRegion({0, 0, kSide, kSide}, true);
        tools.setMap(&field, &layers);
        tools.mode = ToolMode::Terraform;
        tools.radius = 6.0f;
        tools.strength = 0.5f;
        tools.softness = 1.0f;
    }

    void run(const std::vector<Step>& steps)
    {
        for (const Step& step : steps) {
            for (const char* c = step.tapped; *c; ++c) {
                input.pressKey(keyFor(*c));
                input.releaseKey(keyFor(*c));
            }
            for (int key : {vk::Control, vk::Shift, vk::Alt, vk::Space})
                input.keyDown[key] = false;
            bool left = false;
            for (const char* c = step.held; *c; ++c) {
                if (*c == 'L')
                    left = true;
                else
                    input.keyDown[keyFor(*c)] = true;
            }
            if (left && !input.buttonDown[MouseLeft]) input.pressButton(MouseLeft, input.keyDown[vk::Alt]);
            if (!left && input.buttonDown[MouseLeft]) input.releaseButton(MouseLeft);
            input.mouseDy = static_cast<int>(step.dy);

            ToolFrame frame;
            frame.dt = step.dt;
            frame.fps = step.fps;
            frame.mouseInView = true;
            if (step.x != kMiss) {
                frame.pick.point = ground(step.x, step.z);
                frame.pick.onTerrain = frame.pick.surfaceHit = true;
            }
            tools.update(input, frame);
            input.endFrame();
        }
    }

    Vec3 ground(float x, float z) const { return {x, field.GetHeight(x, z), z}; }
    std::vector<float> heights() const { return {field.heights(), field.heights() + kSide * kSide}; }
    // Vertices whose height differs from before.
    static int changedCount(const std::vector<float>& a, const std::vector<float>& b)
    {
        int count = 0;
        for (size_t i = 0; i < a.size(); ++i)
            count += a[i] != b[i] ? 1 : 0;
        return count;
    }
    std::vector<std::string> entryNames() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < tools.undoStack.count(); ++i)
            names.emplace_back(tools.undoStack.entry(i).name.c_str());
        return names;
    }

    RecordingUploader uploader;
    MessageRecorder messages;
    PropertyTable settings{100};
    Camera camera;
    ToolController tools{settings, camera};
    Heightfield field;
    TextureLayers layers;
    InputState input;
};

// The rate of a Raise frame at the fixture's strength: dt x 0.5² x 100.
float raiseRate(float dt)
{
    return dt * 0.25f * 100.0f;
}

// Scripted strokes: how many history entries they leave, under which
// names, and whether the ground moved.
TEST_F(ToolControllerTest, ScriptedStrokesAndTheirHistoryEntries)
{
    struct Case {
        const char* what;
        int tool;
        std::vector<Step> steps;
        std::vector<std::string> entries;
        bool changesHeights;
    } cases[] = {
        {"one press is one entry", 0, {{"L", 30, 30}, {"L", 32, 30}, {"L", 34, 31}, {"", 34, 31}}, {"raise"}, true},
        {"two presses are two entries",
         0,
         {{"L", 30, 30}, {"", 30, 30}, {"L", 40, 40}, {""}},
         {"raise", "raise"},
         true},
        {"a release with Alt held still ends the stroke",
         0,
         {{"L", 30, 30}, {"LA", 30, 30}, {"A", 30, 30}, {"L", 40, 40}, {""}},
         {"raise", "raise"},
         true},
        {"leaving the terrain and coming back keeps the entry",
         1,
         {{"L", 30, 30}, {"L"}, {"L"}, {"L", 36, 30}, {""}},
         {"lower"},
         true},
        {"a press that starts with Alt is the camera's", 0, {{"AL", 30, 30}, {"L", 30, 30}, {""}}, {}, false},
        {"Shift with the button resizes only", 0, {{"LS", 30, 30, -5}, {"S", 30, 30}}, {}, false},
        {"a press off the terrain does nothing", 0, {{"L"}, {"L"}, {""}}, {}, false},
        {"Space drags the one vertex", 0, {{"L_", 30.3f, 29.8f, -20}, {"L_", 31, 31, -20}, {""}}, {"point"}, true},
        {"Space mid-drag closes the raise entry",
         0,
         {{"L", 30, 30}, {"L_", 30, 30, -20}, {"L", 30, 30}, {""}},
         {"raise", "point", "raise"},
         true},
        {"a ramp whose ends coincide changes nothing", 7, {{"L", 30, 30}, {"L", 30, 30}, {""}}, {}, false},
        {"a ramp is laid on release", 7, {{"L", 20, 30}, {"L", 30, 30}, {"L", 40, 30}, {""}}, {"ramp"}, true},
        {"a ramp released with Space held is not laid", 7, {{"L", 20, 30}, {"L", 40, 30}, {"_", 40, 30}}, {}, false},
    };
    for (const Case& c : cases) {
        SetUp();
        tools.selectTerraformTool(c.tool);
        const std::vector<float> before = heights();
        run(c.steps);
        EXPECT_EQ(entryNames(), c.entries) << c.what;
        EXPECT_EQ(changedCount(before, heights()) > 0, c.changesHeights) << c.what;
        EXPECT_TRUE(tools.dirtyRect().empty()) << c.what << ": the release relights and forgets";
        if (c.changesHeights && !c.entries.empty()) {
            // Undoing every entry gives the ground back exactly.
            for (size_t i = 0; i < c.entries.size(); ++i)
                tools.undoStack.undo();
            EXPECT_EQ(heights(), before) << c.what;
        }
    }
}

// The mouse and the batch commands share one path: a stroke of frames
// leaves exactly the heights of the same applications made through the
// BrushController, and its entry covers every changed vertex.
TEST_F(ToolControllerTest, MouseStrokeEqualsTheSameApplicationsThroughTheBrushController)
{
    const std::vector<float> original = heights();
    run({{"L", 30, 30, 0, "", 0.02f}, {"L", 33, 31, 0, "", 0.03f}, {"L", 36, 33, 0, "", 0.01f}});
    const GridRect live = tools.dirtyRect();
    EXPECT_FALSE(live.empty()) << "the stroke's ground waits for its shadowed relight";
    run({{""}});
    const std::vector<float> mouse = heights();

    tools.undoStack.undo();
    ASSERT_EQ(heights(), original);
    BrushSettings brush;
    brush.radius = 6.0f;
    brush.strength = 0.5f;
    brush.softness = 1.0f;
    BrushController direct;
    direct.setTarget(&field, &layers, nullptr);
    direct.beginTerraform(TerraformTool::Raise, brush);
    direct.applyTerraform(ground(30, 30), raiseRate(0.02f));
    direct.applyTerraform(ground(33, 31), raiseRate(0.03f));
    direct.applyTerraform(ground(36, 33), raiseRate(0.01f));
    direct.endTerraform();
    EXPECT_EQ(heights(), mouse);

    // Changed vertices lie within the brush squares of the three points.
    const UndoEntry& entry = tools.undoStack.entry(0);
    EXPECT_EQ(entry.rect, (GridRect{24, 24, 42, 39}));
    for (int z = 0; z < kSide; ++z)
        for (int x = 0; x < kSide; ++x)
            if (mouse[z * kSide + x] != original[z * kSide + x]) {
                EXPECT_TRUE(x >= 24 && x <= 42 && z >= 24 && z <= 39) << x << "," << z;
                EXPECT_TRUE(x >= live.left && x <= live.right && z >= live.top && z <= live.bottom);
            }
}

TEST_F(ToolControllerTest, CtrlTurnsRaiseIntoLowerAndLevelKeepsTheHeightBeforeThePress)
{
    const float before = field.height(30, 30);
    run({{"LC", 30, 30}, {""}});
    EXPECT_LT(field.height(30, 30), before);

    SetUp();
    tools.selectTerraformTool(2); // Level
    tools.strength = 1.0f;
    const float hold = field.GetHeight(10, 10);
    // The cursor rests on (10, 10), then the button goes down over (30, 30)
    // with Ctrl: the ground there moves toward the height at (10, 10).
    const float there = field.height(30, 30);
    run({{"", 10, 10}, {"", 10, 10}, {"LC", 30, 30}, {"LC", 30, 30}, {""}});
    EXPECT_LT(std::fabs(field.height(30, 30) - hold), std::fabs(there - hold));
}

// Shift-drags resize by (r x 0.004 + 0.05) per pixel, upward growing, and
// stop at 1 (0.1 for paint) and at "toolMaxRadius", not at 100.
TEST_F(ToolControllerTest, ShiftDragRadiusKeepsWithinItsLimits)
{
    tools.toolMaxRadius = 250.0f;
    tools.radius = 20.0f;
    run({{"LS", 30, 30, -10}});
    EXPECT_FLOAT_EQ(tools.radius, 20.0f + (20.0f * 0.004f + 0.05f) * 10.0f);
    run({{"LS", 30, 30, -5000}});
    EXPECT_FLOAT_EQ(tools.radius, 250.0f);
    EXPECT_FLOAT_EQ(tools.terraformBrushes[0].radius, 250.0f);
    run({{"LS", 30, 30, 5000}});
    EXPECT_FLOAT_EQ(tools.radius, 1.0f);
    run({{""}});

    tools.setMode(ToolMode::PaintDetail);
    tools.detailWorking.radius = 5.0f;
    run({{"LS", 30, 30, 5000}});
    EXPECT_FLOAT_EQ(tools.detailWorking.radius, 0.1f);
    EXPECT_EQ(tools.undoStack.count(), 0);
}

// Tab goes back to the tool or slot used before; right after a mode
// change it does nothing and is not kept for later. Colour slots wrap
// after the sixth.
TEST_F(ToolControllerTest, TabSwitchesBack)
{
    run({{"", 30, 30, 0, "T"}});
    EXPECT_EQ(tools.currentTool, 0);
    tools.selectTerraformTool(4);
    run({{"", 30, 30}});
    EXPECT_EQ(tools.currentTool, 4) << "an earlier Tab was not kept";
    run({{"", 30, 30, 0, "T"}});
    EXPECT_EQ(tools.currentTool, 0);
    run({{"", 30, 30, 0, "T"}});
    EXPECT_EQ(tools.currentTool, 4);
    tools.selectTerraformTool(42);
    EXPECT_EQ(tools.currentTool, 7) << "a button that is none of the first seven is Ramp";

    tools.setMode(ToolMode::PaintColor);
    run({{"", 30, 30, 0, "T"}});
    EXPECT_EQ(tools.colourSlot, 0);
    tools.selectColourSlot(5);
    tools.previousIndex = 6;
    run({{"", 30, 30, 0, "T"}});
    EXPECT_EQ(tools.colourSlot, 0) << "after the sixth slot comes the first";
}

// An undo or redo asked for while the button is down waits for the
// release; the stroke stays one entry and is what gets undone.
TEST_F(ToolControllerTest, UndoDuringAStrokeWaitsForTheRelease)
{
    const std::vector<float> original = heights();
    run({{"L", 30, 30}, {"LC", 30, 30, 0, "Z"}});
    EXPECT_EQ(tools.pendingHistorySteps(), 1);
    EXPECT_NE(heights(), original) << "nothing undone while the button is down";
    run({{"L", 32, 30}});
    EXPECT_EQ(tools.undoStack.count(), 1);
    run({{""}});
    EXPECT_EQ(tools.pendingHistorySteps(), 0);
    EXPECT_EQ(heights(), original);
    EXPECT_EQ(tools.undoStack.position(), 0);

    // Ctrl+Shift+Z redoes, also when Ctrl and Shift were let go in the
    // frame the Z release arrived in; Z without Ctrl does nothing and is
    // forgotten.
    run({{"CS", 30, 30}, {"", 30, 30, 0, "Z"}});
    EXPECT_EQ(tools.undoStack.position(), 1);
    const std::vector<float> redone = heights();
    run({{"", 30, 30}, {"", 30, 30, 0, "Z"}, {"C", 30, 30}});
    EXPECT_EQ(heights(), redone);

    // The menu's undo waits the same way.
    run({{"L", 40, 40}});
    tools.undo();
    EXPECT_EQ(tools.undoStack.position(), 2);
    run({{""}});
    EXPECT_EQ(tools.undoStack.position(), 1);
    EXPECT_EQ(heights(), redone);
}

// Paint applies on frames where the tick is 0: every frame below 30 frames
// per second, else every k-th, k the smallest integer above fps / 30.
TEST_F(ToolControllerTest, PaintTickPacesApplications)
{
    struct Case {
        float fps;
        std::vector<float> ticks;
    } cases[] = {
        {20.0f, {0, 0, 0, 0}},
        {60.0f, {1, 2, 0, 1, 2, 0}},
        {90.0f, {1, 2, 3, 0, 1}},
    };
    for (const Case& c : cases) {
        SetUp();
        tools.setMode(ToolMode::PaintDetail);
        std::vector<float> seen;
        for (size_t i = 0; i < c.ticks.size(); ++i) {
            run({{"L", 30, 30, 0, "", 0.02f, c.fps}});
            seen.push_back(tools.paintTick);
        }
        EXPECT_EQ(seen, c.ticks) << c.fps;
        run({{"", 30, 30}});
        EXPECT_EQ(tools.paintTick, 0.0f);
    }
}

// Detail and colour strokes: one entry per press, the masks and colours
// change under the brush only, Ctrl picks the colour under the cursor.
TEST_F(ToolControllerTest, PaintStrokesAndColourPick)
{
    tools.setMode(ToolMode::PaintDetail);
    tools.detailWorking.radius = 4.0f;
    tools.detailWorking.strength = 1.0f;
    tools.selectDetailSlot(2);
    const std::vector<uint8_t> maskBefore = TileCopy(layers.detailMask1, 0);
    run({{"L", 30, 30, 0, "", 0.02f, 20}, {"L", 32, 30, 0, "", 0.02f, 20}, {"", 32, 30}});
    EXPECT_EQ(entryNames(), std::vector<std::string>{"paint detail 3"});
    EXPECT_NE(TileCopy(layers.detailMask1, 0), maskBefore);
    EXPECT_TRUE(tools.mapModified);

    tools.setMode(ToolMode::PaintColor);
    tools.colourWorking.radius = 4.0f;
    tools.colourWorking.strength = 1.0f;
    tools.paintColour = 0xFF0000FFu;
    run({{"L", 20, 20, 0, "", 0.02f, 20}, {"L", 22, 20, 0, "", 0.02f, 20}, {""}});
    EXPECT_EQ(entryNames(), (std::vector<std::string>{"paint detail 3", "paint color"}));
    float rgba[4];
    ASSERT_TRUE(layers.colourMap.colourAt(20, 20, rgba));
    EXPECT_NEAR(rgba[2], 1.0f, 0.02f);
    EXPECT_NEAR(rgba[0], 0.0f, 0.02f);

    tools.paintColour = 0xFFFFFFFFu;
    run({{"LC", 20, 20}, {""}});
    EXPECT_EQ(tools.paintColour & 0x00FFFFFFu, 0x0000FFu) << std::hex << tools.paintColour;
    EXPECT_EQ(tools.undoStack.count(), 2) << "a colour pick paints nothing";
}

// Picking the detail tool or a slot leaves the map's tiling as it is: the
// Scale slider starts at the map's value, and only moving it retiles the
// slot and marks the map changed.
TEST_F(ToolControllerTest, DetailToolKeepsTheMapsTilingUntilScaleMoves)
{
    layers.detailScales[0] = 10.0f;
    layers.detailScales[1] = 7.0f;
    tools.mapModified = false;
    tools.setMode(ToolMode::PaintDetail);
    run({{"", 30, 30}, {"", 31, 30}});
    EXPECT_EQ(tools.detailWorking.scale, 10.0f);
    tools.selectDetailSlot(1);
    run({{"", 30, 30}, {"", 31, 30}});
    EXPECT_EQ(tools.detailWorking.scale, 7.0f);
    EXPECT_EQ(layers.detailScales[0], 10.0f);
    EXPECT_EQ(layers.detailScales[1], 7.0f);
    EXPECT_FALSE(tools.mapModified);

    tools.detailWorking.scale = 3.0f;
    run({{"", 30, 30}});
    EXPECT_EQ(layers.detailScales[1], 3.0f);
    EXPECT_TRUE(tools.mapModified);
    tools.selectDetailSlot(0);
    tools.selectDetailSlot(1);
    EXPECT_EQ(tools.detailWorking.scale, 3.0f);
}

// The live lightmap follows the stroke until one update takes the budget;
// then it waits for the release, which relights with shadows. The vertex
// drag relights only above 30 frames per second.
TEST_F(ToolControllerTest, LiveLightmapPacing)
{
    auto lightTexels = [this] { return TileCopy(layers.lightmap, 0); };
    tools.radius = 4.0f;
    // Live updates relight what changed since the last one; the stroke's
    // ground ends up as one relight of all of it would leave it.
    run({{"L", 20, 20}, {"L", 24, 22}, {"L", 28, 25}});
    const std::vector<uint8_t> live = lightTexels();
    layers.lightmap.UpdateRegion(tools.dirtyRect(), false);
    EXPECT_EQ(lightTexels(), live);
    run({{""}});

    tools.brushes.liveLightmapBudget = 1.0e-9f;
    const std::vector<uint8_t> lit = lightTexels();
    run({{"L", 30, 30, 0, "", 0.1f}});
    const std::vector<uint8_t> afterFirst = lightTexels();
    EXPECT_NE(afterFirst, lit) << "the first frame relights";
    EXPECT_GT(tools.lastLightmapSeconds, 1.0e-9f);
    run({{"L", 30, 30, 0, "", 0.1f}});
    EXPECT_EQ(lightTexels(), afterFirst) << "over budget: no live update";
    run({{""}});
    EXPECT_NE(lightTexels(), afterFirst) << "the release relights";
    EXPECT_EQ(tools.lastLightmapSeconds, 0.0f);

    tools.brushes.liveLightmapBudget = 0.08f;
    const std::vector<uint8_t> beforeDrag = lightTexels();
    run({{"L_", 20, 20, -30, "", 0.05f, 20.0f}});
    EXPECT_EQ(lightTexels(), beforeDrag) << "20 frames per second: no relight while dragging";
    run({{"L_", 20, 20, -30, "", 0.05f, 60.0f}});
    EXPECT_NE(lightTexels(), beforeDrag);
}

// Caps Lock and the "Hide Windows" item each flip the windows, and neither
// undoes the other.
TEST_F(ToolControllerTest, CapsLockAndHideWindows)
{
    run({{"", 30, 30, 0, "K"}});
    EXPECT_TRUE(tools.windowsHidden);
    tools.toggleWindowsHidden();
    run({{"", 30, 30}, {"", 30, 30}});
    EXPECT_FALSE(tools.windowsHidden);
    run({{"", 30, 30, 0, "K"}});
    EXPECT_TRUE(tools.windowsHidden);
}

// Grab keeps working where the press began, whatever lies under the cursor.
TEST_F(ToolControllerTest, GrabPullsWhereThePressBegan)
{
    tools.selectTerraformTool(3);
    const float start = field.height(30, 30);
    const float elsewhere = field.height(50, 50);
    run({{"L", 30, 30, -10}, {"L", 50, 50, -10}, {"L", kMiss, kMiss, -10}, {""}});
    EXPECT_FLOAT_EQ(field.height(30, 30), start + 3 * 10 * 0.5f * 0.4f);
    EXPECT_EQ(field.height(50, 50), elsewhere);
    EXPECT_EQ(entryNames(), std::vector<std::string>{"grab"});
}

// The cursor: a circle at the brush point, a sphere on the snapped vertex
// with Space, nothing off the terrain or with Alt.
TEST_F(ToolControllerTest, CursorFollowsTheTool)
{
    run({{"", 30.4f, 20.2f}});
    ToolController::CursorView view = tools.cursorView();
    EXPECT_EQ(view.shape, ToolController::CursorShape::Circle);
    EXPECT_FLOAT_EQ(view.centre.x, 30.4f);
    EXPECT_FLOAT_EQ(view.radius, 6.0f);
    run({{"_", 30.6f, 20.2f}});
    view = tools.cursorView();
    EXPECT_EQ(view.shape, ToolController::CursorShape::Sphere);
    EXPECT_FLOAT_EQ(view.centre.x, 31.0f);
    EXPECT_FLOAT_EQ(view.centre.z, 20.0f);
    run({{""}});
    EXPECT_EQ(tools.cursorView().shape, ToolController::CursorShape::None);
    run({{"A", 30, 30}});
    EXPECT_EQ(tools.cursorView().shape, ToolController::CursorShape::None);
}

} // namespace
