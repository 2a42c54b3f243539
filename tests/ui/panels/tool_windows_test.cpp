/*
 * Tests the four tool windows (control, material, toolbar and palette) over a new 65-sample map
 * without a display. SetUp points the program folder at a fresh temporary folder and builds the
 * ToolController and the MapDocument. It then fills a PanelContext with pointers to the fixture's
 * camera, scene and flags, plus callbacks for the document, the view size and the LOD distance,
 * and calls create and mapChanged. Tests change controls through submitText, click and dragTo, or
 * change the controller directly. Some effects appear at once; others appear only after frame,
 * which calls update with an absolute time in seconds, and several tests check that later frames
 * are needed. TearDown destroys the windows before the document they reach through the callback.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "camera/camera.h"
#include "camera/lod_view.h"
#include "map/map_document.h"
#include "map/scene_settings.h"
#include "props/property_table.h"
#include "shared/input_state.h"
#include "shared/program_folder.h"
#include "terrain/heightfield.h"
#include "terrain/lod/terrain_lod.h"
#include "terrain/new_map_parameters.h"
#include "texturing/texture_layers.h"
#include "tools/panel_rules.h"
#include "tools/tool_controller.h"
#include "ui/panels/tool_windows.h"
#include "ui/toolkit/tool_window.h"

namespace fs = std::filesystem;

namespace {

// The tool windows over a small new map, without a display: the panels'
// controls are driven through their editing operations and the per-frame
// update carries them into the map, as the frame does.
class ToolWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder name uses only the process id, so every test reuses it; SetUp and TearDown
        // both remove it.
        root = fs::temp_directory_path() / ("glebora-tool-windows-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        // A trailing slash is appended to the path; the program folder is set before the
        // controller and the document are built.
        SetProgramFolder((root.string() + "/").c_str());
        tools = std::make_unique<ToolController>(settings, camera);
        document = std::make_unique<MapDocument>(scene, &water);
        NewMapParameters params;
        params.size = 65;
        params.colorMapSize = params.detailMapSize = params.lightMapSize = 128;
        ASSERT_TRUE(document->NewMap(params));
        PanelContext context;
        context.tools = tools.get();
        context.scene = &scene;
        context.camera = &camera;
        context.water = &water;
        context.wireframe = &wireframe;
        context.showGrid = &grid;
        // The windows reach the document through this callback rather than a stored pointer, so
        // after document.reset() mapChanged sees null and hides the windows.
        context.document = [this] { return document.get(); };
        context.viewSize = [](int& width, int& height) {
            width = 1024;
            height = 768;
        };
        // As the application wires it.
        context.setLodDistance = [this](int distance) {
            document->heightfield().lod().SetLodDistance(distance, distance / 2);
        };
        // create builds the windows; mapChanged shows them because a map exists at that point.
        windows = std::make_unique<ToolWindows>(std::move(context));
        windows->create();
        windows->mapChanged();
    }
    void TearDown() override
    {
        // Windows go first because their callbacks still point into the document.
        windows.reset();
        document.reset();
        SetProgramFolder(nullptr);
        fs::remove_all(root);
    }

    // Searches only the control window's current controls and returns the first with both the
    // label and the type, so the "LOD" check box and the "LOD" slider can share a label.
    template <typename T> T& control(const char* label)
    {
        for (const auto& c : windows->controlWindow().controls()) {
            if (c->label() == label) {
                if (auto* typed = dynamic_cast<T*>(c.get())) return *typed;
            }
        }
        ADD_FAILURE() << "no control " << label << " in " << windows->controlWindow().title();
        static T* none = nullptr;
        return *none;
    }
    // seconds is an absolute clock and not a step, which lets tests jump past the rate limits in
    // the panels.
    void frame(double seconds, float frameSeconds = 0.02f) { windows->update(seconds, frameSeconds); }

    fs::path root;
    PropertyTable settings;
    Camera camera;
    LightAndFog scene;
    WaterSettings water;
    bool wireframe = false;
    bool grid = false;
    std::unique_ptr<ToolController> tools;
    std::unique_ptr<MapDocument> document;
    std::unique_ptr<ToolWindows> windows;
};

TEST_F(ToolWindowsTest, FourWindowsInOrderWithTheirWidthsShownWithAMap)
{
    const char* const names[] = {"Tool Control", "Material", "Toolbar", "Palette"};
    const int widths[] = {180, 180, 73, 180};
    ToolWindow* made[] = {&windows->controlWindow(), &windows->materialWindow(), &windows->toolbarWindow(),
                          &windows->paletteWindow()};
    // In order of creation among all tool windows.
    const auto& all = ToolWindow::All();
    ASSERT_GE(all.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(made[i]->name(), names[i]);
        EXPECT_EQ(made[i]->width(), widths[i]);
        EXPECT_TRUE(made[i]->visible());
        // All() keeps every tool window in order of creation, so these four must be the last four,
        // in this order.
        EXPECT_EQ(all[all.size() - 4 + static_cast<size_t>(i)], made[i]);
    }
    EXPECT_EQ(windows->controlWindow().title(), "Terrain");
    EXPECT_EQ(windows->paletteWindow().controls().size(), static_cast<size_t>(kPaletteSize + 1));

    // "Hide Windows" twice restores all four where they were.
    windows->toolbarWindow().place(300, 200);
    // Hiding and showing again must restore the toolbar at the position set just before, 300 by
    // 200.
    windows->setHidden(true);
    for (ToolWindow* window : made)
        EXPECT_FALSE(window->visible());
    windows->setHidden(false);
    for (ToolWindow* window : made)
        EXPECT_TRUE(window->visible());
    EXPECT_EQ(windows->toolbarWindow().x(), 300);
    EXPECT_EQ(windows->toolbarWindow().y(), 200);

    // Without a map the windows go.
    document.reset();
    windows->mapChanged();
    for (ToolWindow* window : made)
        EXPECT_FALSE(window->visible());
}

TEST_F(ToolWindowsTest, ArrangeAndSavePositions)
{
    // With a top of 20 and a view 1200 wide: the toolbar is at 0,20, the material window at 1200 -
    // 182 = 1018, the control window below it at 20 + materialHeight, and the palette one window
    // further left at 836.
    windows->arrange(20, 1200);
    const int materialHeight = windows->materialWindow().outerHeight();
    windows->savePositions();
    EXPECT_EQ(tools->toolbarPosition.x, 0);
    EXPECT_EQ(tools->toolbarPosition.y, 20);
    // Every window wholly inside the view: 180 pixels inside, 182 outside.
    EXPECT_EQ(tools->materialPosition.x, 1200 - 182);
    EXPECT_EQ(tools->materialPosition.y, 20);
    EXPECT_EQ(tools->controlPosition.x, 1200 - 182);
    EXPECT_EQ(tools->controlPosition.y, 20 + materialHeight);
    EXPECT_EQ(tools->palettePosition.x, 1200 - 182 - 182);
    EXPECT_EQ(tools->palettePosition.y, 20);
}

TEST_F(ToolWindowsTest, FarStaysAboveNearAndTheFogEndsAfterItStarts)
{
    // The far minimum is fog start plus 101, so 50 gives 151.
    scene.fogStart = 50.0f;
    camera.frustum.farDistance = 400.0f;
    windows->rebuildPanel();
    FloatSlider& nearSlider = control<FloatSlider>("Near");
    FloatSlider& farSlider = control<FloatSlider>("Far");
    EXPECT_FLOAT_EQ(farSlider.minimum(), 151.0f);

    // Far typed below its minimum stays at near + 101.
    EXPECT_TRUE(farSlider.submitText("60"));
    frame(0.0);
    EXPECT_FLOAT_EQ(camera.frustum.farDistance, 151.0f);
    EXPECT_GT(scene.fogEnd, scene.fogStart);

    // Near moved past far pushes far up with it; the same rule every frame.
    EXPECT_TRUE(nearSlider.submitText("1000"));
    frame(0.1);
    frame(0.2);
    EXPECT_FLOAT_EQ(scene.fogStart, 1000.0f);
    EXPECT_FLOAT_EQ(camera.frustum.farDistance, 1101.0f);
    EXPECT_FLOAT_EQ(scene.fogEnd, 1001.0f);
    EXPECT_FLOAT_EQ(farSlider.minimum(), 1101.0f);
    farSlider.dragTo(0);
    frame(0.3);
    EXPECT_FLOAT_EQ(camera.frustum.farDistance, 1101.0f);
}

TEST_F(ToolWindowsTest, HeightSliderRescalesAtMostOncePerSecond)
{
    Heightfield& field = document->heightfield();
    const float start = field.heightScale;
    FloatSlider& height = control<FloatSlider>("Height");
    height.submitText("100");
    // The first rescale happens at 10 s; at 10.5 s only 0.5 s has passed, so 120 waits until 11.1
    // s.
    frame(10.0);
    EXPECT_FLOAT_EQ(field.heightScale, 100.0f);
    EXPECT_TRUE(tools->mapModified);
    height.submitText("120");
    frame(10.5);
    EXPECT_FLOAT_EQ(field.heightScale, 100.0f); // too soon
    frame(11.1);
    EXPECT_FLOAT_EQ(field.heightScale, 120.0f);
    // Guards against a starting scale of 120, which would make the last check pass without a
    // rescale.
    EXPECT_NE(start, 120.0f);
}

// The check box and the slider act on the level of detail the terrain is
// built and drawn with.
TEST_F(ToolWindowsTest, LodCheckBoxAndSliderChangeTheTerrainBuild)
{
    TerrainLod& lod = document->heightfield().lod();
    // The camera is low in one corner and looks at the map centre, so near and far rows get
    // different detail.
    camera.position = {8.0f, 6.0f, 8.0f};
    camera.SetProjection(1024, 768);
    camera.LookAt({40.0f, 0.0f, 40.0f}, {0.0f, 1.0f, 0.0f});
    auto build = [&] {
        lod.UpdateVisibleArea(LodViewOf(camera));
        return lod.lodVertexCount();
    };
    const int coarse = build();
    ASSERT_GT(coarse, 0);

    CheckBox& box = control<CheckBox>("LOD");
    IntSlider& slider = control<IntSlider>("LOD");
    box.click();
    EXPECT_FALSE(lod.lodEnabled);
    EXPECT_FALSE(slider.enabled());
    // With LOD off, the build reports no LOD vertices and the slider is disabled.
    EXPECT_EQ(build(), 0); // every row at full resolution
    box.click();
    EXPECT_TRUE(lod.lodEnabled);
    EXPECT_TRUE(slider.enabled());

    // On the next frame 40 reaches both the controller and the terrain, through the callback that
    // halves it for the morph range, and the map is marked modified.
    slider.submitText("40");
    frame(5.0);
    EXPECT_EQ(tools->lodSetting, 40);
    EXPECT_EQ(lod.lodSetting(), 40);
    EXPECT_EQ(lod.morphRange(), 20);
    EXPECT_FLOAT_EQ(lod.lodDistance()[0], 40.0f);
    EXPECT_GT(build(), coarse); // finer farther out
    EXPECT_TRUE(tools->mapModified);
}

// Tools and slots changed by the controller itself (Tab, a Shift drag)
// show in the panels with the next frame.
TEST_F(ToolWindowsTest, PanelsFollowToolsAndSlotsChangedByKeys)
{
    // The controller needs the map so that Tab and the slot selectors act on it.
    tools->setMap(&document->heightfield(), &document->layers());
    InputState input;
    ToolFrame still;
    auto tab = [&] {
        // Tab is fed to the controller first; the window frame that follows brings the panels up
        // to date.
        input.keyToggle[vk::Tab] = true;
        tools->update(input, still);
        frame(1.0);
    };
    windows->selectMode(ToolMode::Terraform);
    // Ramp is tool 7 and greys out Strength; Tab returns to Raise, tool 0.
    control<ToggleButton>("Ramp").click();
    frame(0.5);
    ASSERT_EQ(tools->currentTool, 7);
    EXPECT_FALSE(control<FloatSlider>("Strength").enabled());
    tab(); // back to Raise by key: its button pressed, Strength usable
    EXPECT_EQ(tools->currentTool, 0);
    EXPECT_TRUE(control<ToggleButton>("Raise").checked());
    EXPECT_FALSE(control<ToggleButton>("Ramp").checked());
    EXPECT_TRUE(control<FloatSlider>("Strength").enabled());

    windows->selectMode(ToolMode::PaintColor);
    // The target is cleared first, so only the frame after selectColourSlot(3) can pick slot 3's
    // button.
    windows->selectColourTarget(nullptr);
    tools->selectColourSlot(3);
    frame(1.5);
    ASSERT_NE(windows->colourTarget(), nullptr);
    EXPECT_EQ(windows->colourTarget()->material(), &document->layers().paintMaterials[3]);
    EXPECT_TRUE(windows->colourTarget()->checked());

    windows->selectMode(ToolMode::PaintDetail);
    tools->selectDetailSlot(2);
    frame(2.0);
    const auto& controls = windows->controlWindow().controls();
    int pressed = -1;
    // The first four controls of the detail panel are the slot toggles; exactly one must be
    // pressed, and it must be index 2.
    for (int i = 0; i < 4; ++i) {
        auto* slot = dynamic_cast<ToggleButton*>(controls[static_cast<size_t>(i)].get());
        ASSERT_NE(slot, nullptr);
        if (slot->checked()) {
            EXPECT_EQ(pressed, -1) << "two slots pressed";
            pressed = i;
        }
    }
    EXPECT_EQ(pressed, 2);

    // A radius changed by the controller shows before the slider is drawn.
    FloatSlider& radius = control<FloatSlider>("Radius");
    // Bumping panelRevision makes the next frame reload the slider text, which shows two decimals.
    tools->detailWorking.radius = 33.0f;
    ++tools->panelRevision;
    frame(2.5);
    EXPECT_STREQ(radius.text(), "33.00");
}

TEST_F(ToolWindowsTest, ShadingSwitchesAndUndergroundControls)
{
    TextureLayers& layers = document->layers();
    // Check boxes and choice lists write through on click, with no frame needed.
    control<CheckBox>("Color").click();
    EXPECT_FALSE(layers.colourEnabled);
    ChoiceList& mode = control<ChoiceList>("Color Mode");
    mode.choose(2);
    EXPECT_EQ(layers.colorMode, 2);
    control<CheckBox>("Grid").click();
    EXPECT_TRUE(grid);

    // Clearing "Underground" greys out Material, Stretch and Scale.
    control<CheckBox>("Underground").click();
    EXPECT_FALSE(document->heightfield().renderUnderGround);
    EXPECT_FALSE(control<ColourButton>("Material").enabled());
    EXPECT_FALSE(control<CheckBox>("Stretch").enabled());
    EXPECT_FALSE(control<FloatSlider>("Scale").enabled());
    control<CheckBox>("Underground").click();
    EXPECT_TRUE(control<FloatSlider>("Scale").enabled());
}

TEST_F(ToolWindowsTest, ToolbarAndToolButtonsSelectModesAndTools)
{
    windows->selectMode(ToolMode::Terraform);
    EXPECT_EQ(windows->controlWindow().title(), "Terraform");
    // A tool button takes effect on the next frame, and previousIndex keeps the old tool, 0.
    control<ToggleButton>("Lower").click();
    frame(0.0); // the selection runs outside the interface frame
    EXPECT_EQ(tools->currentTool, 1);
    EXPECT_EQ(tools->previousIndex, 0);
    // The slider edits the controller's working radius, which the strokes
    // use and which goes back into Lower's record, not Raise's.
    control<FloatSlider>("Radius").submitText("42");
    EXPECT_FLOAT_EQ(tools->radius, 42.0f);
    EXPECT_TRUE(control<ToggleButton>("Lower").checked());
    EXPECT_FALSE(control<ToggleButton>("Raise").checked());
    control<ToggleButton>("Raise").click();
    frame(0.0);
    EXPECT_FLOAT_EQ(tools->terraformBrushes[1].radius, 42.0f);
    EXPECT_NE(tools->terraformBrushes[0].radius, 42.0f);
    EXPECT_NE(tools->radius, 42.0f);
    control<ToggleButton>("Lower").click();
    frame(0.0);
    EXPECT_FLOAT_EQ(tools->radius, 42.0f);

    // A mode set elsewhere (keys) brings its panel with the next frame.
    tools->mode = ToolMode::Water;
    frame(0.1);
    EXPECT_EQ(windows->controlWindow().title(), "Water");
    EXPECT_EQ(tools->previousIndex, -1);
}

// The toolbar's Detail button loads the slot's working record as the
// controller's own mode change does: the Scale slider shows the map's
// tiling, which the frames write back into the map unchanged.
TEST_F(ToolWindowsTest, DetailButtonStartsFromTheMapsTiling)
{
    // Entering Detail mode loads detailWorking from slot 0's radius and the map's first detail
    // scale; leaving it writes the edited radius back into the slot.
    tools->setMap(&document->heightfield(), &document->layers());
    document->layers().detailScales[0] = 6.0f;
    tools->detailBrushes[0].radius = 9.0f;
    windows->selectMode(ToolMode::PaintDetail);
    EXPECT_EQ(windows->controlWindow().title(), "Detail");
    EXPECT_FLOAT_EQ(tools->detailWorking.scale, 6.0f);
    EXPECT_FLOAT_EQ(tools->detailWorking.radius, 9.0f);
    control<FloatSlider>("Radius").submitText("12");
    windows->selectMode(ToolMode::Terraform);
    EXPECT_FLOAT_EQ(tools->detailBrushes[0].radius, 12.0f) << "the working record went back into its slot";
}

TEST_F(ToolWindowsTest, LightingSlidersTurnTheLightAndShadowsGreyTheirSliders)
{
    windows->selectMode(ToolMode::Lighting);
    // A direction of 90 and a pitch of 45 give a light vector of (-h, h, 0) with h = sqrt(0.5),
    // about 0.7071.
    const float h = std::sqrt(0.5f);
    control<FloatSlider>("Direction").submitText("90");
    control<FloatSlider>("Pitch").submitText("45");
    frame(0.0);
    EXPECT_NEAR(scene.lightDirection[0], -h, 1e-5f);
    EXPECT_NEAR(scene.lightDirection[1], h, 1e-5f);
    EXPECT_NEAR(scene.lightDirection[2], 0.0f, 1e-5f);

    // One change per frame: the distance first, the blur in the next frame.
    Lightmap& lightmap = document->layers().lightmap;
    // Both are submitted before one frame: the frame at 0.1 applies only Shadow Dist, and the
    // frame at 0.2 applies Blur.
    control<FloatSlider>("Shadow Dist").submitText("70");
    control<FloatSlider>("Blur").submitText("0.9");
    frame(0.1);
    EXPECT_FLOAT_EQ(lightmap.shadowDist, 70.0f);
    EXPECT_NE(lightmap.lightMapBlur, 0.9f);
    frame(0.2);
    EXPECT_FLOAT_EQ(lightmap.lightMapBlur, 0.9f);

    // Turning shadows off applies at once and greys out Shadow Dist and Falloff.
    control<CheckBox>("Shadows").click();
    EXPECT_FALSE(lightmap.enableShadows);
    EXPECT_FALSE(control<FloatSlider>("Shadow Dist").enabled());
    EXPECT_FALSE(control<FloatSlider>("Falloff").enabled());

    // One Ambient value sets the ambient components, checked at indices 0 and 2.
    control<FloatSlider>("Ambient").submitText("0.6");
    frame(0.3);
    EXPECT_FLOAT_EQ(scene.ambient[0], 0.6f);
    EXPECT_FLOAT_EQ(scene.ambient[2], 0.6f);
}

TEST_F(ToolWindowsTest, PaletteAndMaterialWindowColourTheSelectedTarget)
{
    // Entering Paint Color mode makes paint material 0's button the target.
    windows->selectMode(ToolMode::PaintColor);
    ColourButton* slot = windows->colourTarget();
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->material(), &document->layers().paintMaterials[0]);

    Material& entry = tools->palette[5];
    entry.colour[0] = 1.0f;
    entry.colour[1] = 0.5f;
    entry.colour[2] = 0.0f;
    // Entry 5's colour (1, 0.5, 0) goes into the target, and paintColour's low 24 bits become
    // 0xFF7F00: 1.0 gives 0xFF and 0.5 gives 0x7F, with red in the highest of the three bytes.
    windows->choosePaletteEntry(5);
    EXPECT_EQ(windows->selectedPaletteEntry(), 5);
    EXPECT_FLOAT_EQ(document->layers().paintMaterials[0].colour[1], 0.5f);
    EXPECT_EQ(tools->paintColour & 0x00FFFFFFu, 0xFF7F00u);

    // The colour box edits the target; "Set Palette" stores the preview.
    tools->paintColour = 0xFF0000FFu;
    windows->paintColourPicked();
    EXPECT_FLOAT_EQ(document->layers().paintMaterials[0].colour[2], 1.0f);
    EXPECT_FLOAT_EQ(document->layers().paintMaterials[0].colour[0], 0.0f);
    windows->setPaletteEntryFromPreview();
    EXPECT_FLOAT_EQ(tools->palette[5].colour[2], 1.0f);

    // A texture that does not load changes nothing.
    windows->setPreviewTexture((root / "missing.png").c_str());
    EXPECT_EQ(windows->preview().texture, nullptr);
    EXPECT_STREQ(windows->textureButton()->label().c_str(), "Set Texture");

    // Choosing the target again drops it.
    windows->selectColourTarget(slot);
    EXPECT_EQ(windows->colourTarget(), nullptr);
}

TEST_F(ToolWindowsTest, SkyboxDialogIsSingleAndRefusesPicturesThatDoNotLoad)
{
    // A second open adds no window to All().
    windows->openSkyboxDialog();
    ASSERT_TRUE(windows->skyboxDialogOpen());
    const size_t count = ToolWindow::All().size();
    windows->openSkyboxDialog();
    EXPECT_EQ(ToolWindow::All().size(), count);

    tools->mapModified = false;
    // A face that fails to load returns false, leaves mapModified false and sets no texture.
    EXPECT_FALSE(windows->setSkyFace(0, (root / "nothing.tga").c_str()));
    EXPECT_FALSE(tools->mapModified);
    EXPECT_EQ(document->sky().faces[0].texture, nullptr);

    // releaseSkybox clears the face texture names and leaves the dialog open.
    document->sky().faces[2].textureName = "front.png";
    windows->releaseSkybox();
    EXPECT_TRUE(document->sky().faces[2].textureName.empty());
    EXPECT_TRUE(windows->skyboxDialogOpen());
}

TEST_F(ToolWindowsTest, KeyNamesForTheKeysDialog)
{
    // Letters and digits name themselves; 0x60 + n is "Num n", 0x70 is "F1", and unknown codes
    // become "Key " plus the decimal code.
    EXPECT_EQ(KeyName('E'), "E");
    EXPECT_EQ(KeyName('7'), "7");
    EXPECT_EQ(KeyName(0x26), "Up");
    EXPECT_EQ(KeyName(0x60 + 8), "Num 8");
    EXPECT_EQ(KeyName(0x70), "F1");
    EXPECT_EQ(KeyName(0x20), "Space");
    EXPECT_EQ(KeyName(0xFF), "Key 255");
    windows->openKeysDialog();
    EXPECT_TRUE(windows->keysDialogOpen());
}

} // namespace
