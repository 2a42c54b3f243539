// The panels of the six tool modes in the "Tool Control" window, and the
// per-frame updates of the Terrain, Lighting and Water modes.
#include <algorithm>
#include <cstdio>

#include "camera/camera.h"
#include "map/map_document.h"
#include "map/scene_settings.h"
#include "render/gl/gl_texture.h"
#include "render/gl/resource_cache.h"
#include "shared/input_state.h"
#include "shared/program_folder.h"
#include "terrain/heightfield.h"
#include "terrain/lod/terrain_lod.h"
#include "texturing/texture_layers.h"
#include "tools/panel_rules.h"
#include "ui/file_dialog.h"
#include "ui/panels/panel_state.h"
#include "ui/panels/tool_windows.h"
#include "ui/toolkit/tool_window.h"

namespace {

// Fills the shared Tool Control window with the controls of each tool mode and applies, once per
// frame, the changes those controls leave in per-panel working state. Terrain and Lighting sliders
// edit TerrainState and LightingState, made anew each time their panel is shown, and updateTerrain
// and updateLighting copy them into the heightfield, camera, scene and lightmap; Water does the
// same with m_waterHeight. Terraform, Detail and Color sliders edit the tool controller's working
// brush directly, and picking a tool or slot goes through the controller and then rebuilds the
// panel so the sliders bind to the new record. Colour buttons on the panels all pass through
// selectColourTarget.
constexpr const char* kToolLabels[kTerraformToolCount] = {"Raise",  "Lower", "Level", "Grab",
                                                          "Smooth", "Erode", "Push",  "Ramp"};
constexpr int kToolButtonSize = 32;
constexpr int kDetailButtonSize = 40;
constexpr int kSlopeButtonSize = 24;

// Rebuilds the texture layers' program; with no document it does nothing.
void Recompose(MapDocument* doc)
{
    if (doc) doc->layers().composeProgram();
}

} // namespace

// ---- Terrain ----

void ToolWindows::showTerrainPanel()
{
    MapDocument* doc = document();
    if (!doc) return;
    ToolController& tools = *m_ctx.tools;
    Heightfield& field = doc->heightfield();
    TextureLayers& layers = doc->layers();
    ToolWindow& w = *m_control;
    w.setTitle("Terrain");
    // A fresh state copies the current values, so updateTerrain sees no change until a control
    // moves.
    m_terrain = std::make_unique<TerrainState>();
    TerrainState& t = *m_terrain;
    t.lod = tools.lodSetting;
    t.height = field.heightScale;
    t.fog = m_ctx.scene->fogEnabled;
    t.nearDistance = m_ctx.scene->fogStart;
    // The far value starts from the camera's, raised if needed to satisfy the near rule.
    t.farDistance = KeepFarAboveNear(t.nearDistance, m_ctx.camera->frustum.farDistance);

    // The switch the level-of-detail build and the drawer read: off, every
    // row is drawn at full resolution.
    TerrainLod& lod = field.lod();
    // The check box writes lod.lodEnabled directly; the handler only enables or disables the LOD
    // slider to match.
    w.addCheckBox("LOD", &lod.lodEnabled, [this, &lod](Control&) {
        if (m_terrain && m_terrain->lodSlider) m_terrain->lodSlider->Enable(lod.lodEnabled);
    });
    w.addRow();
    // The slider edits t.lod, in 4..40; updateTerrain applies it to the controller.
    t.lodSlider = &w.addIntSlider("LOD", &t.lod, 4, 40);
    t.lodSlider->Enable(lod.lodEnabled);
    // Edits t.height only; the heightfield is rescaled later, in updateTerrain.
    w.addFloatSlider("Height", &t.height, 1.0f, tools.maxTerrainHeight);
    w.addRow();
    // The wireframe and grid switches are optional; a null pointer leaves its check box out.
    if (m_ctx.wireframe) w.addCheckBox("Wireframe", m_ctx.wireframe);
    if (m_ctx.showGrid) w.addCheckBox("Grid", m_ctx.showGrid);
    w.addRow();
    // Each layer switch rebuilds the program at once so drawing matches the check boxes.
    w.addCheckBox("Color", &layers.colourEnabled, [this](Control&) { Recompose(document()); });
    w.addCheckBox("Detail", &layers.detailEnabled, [this](Control&) { Recompose(document()); });
    w.addCheckBox("Lighting", &layers.lightmapEnabled, [this](Control&) { Recompose(document()); });
    w.addRow();
    w.addChoiceList("Color Mode", &layers.colorMode, {"add", "add minus half", "multiply"}, [this](Control&) {
        MapDocument* current = document();
        // Stored either way; the program only changes while colour is on.
        if (current && current->layers().colourEnabled) Recompose(current);
    });
    w.addRow();
    w.addCheckBox("Fog", &t.fog);
    w.addRow();
    w.addFloatSlider("Near", &t.nearDistance, 0.0f, tools.maxClippingPlane);
    // The far slider's range is set from the near value at build time; updateTerrain resets it
    // every frame as near moves, and the upper end is at least the minimum so the range is never
    // inverted.
    const float farMinimum = FarMinimum(t.nearDistance);
    t.farSlider = &w.addFloatSlider("Far", &t.farDistance, farMinimum, std::max(tools.maxClippingPlane, farMinimum));
    auto& fogColour = w.add<ColourButton>(
        "Fog Color", m_ctx.scene->fogColour, [this](Control& c) { selectColourTarget(static_cast<ColourButton*>(&c)); },
        24, true);
    fogColour.tooltip = "Fog Color";
    w.add<ColourButton>(
        "Background", &m_ctx.scene->background,
        [this](Control& c) { selectColourTarget(static_cast<ColourButton*>(&c)); }, 24, true);
    w.addRow();
    // Turning underground drawing on or off enables or disables the three underground controls.
    w.addCheckBox("Underground", &field.renderUnderGround, [this, &field](Control&) {
        if (!m_terrain) return;
        for (Control* control : m_terrain->underground)
            if (control) control->Enable(field.renderUnderGround);
    });
    w.addRow();
    t.underground[0] = &w.add<ColourButton>(
        "Material", &layers.undergroundMaterial,
        [this](Control& c) { selectColourTarget(static_cast<ColourButton*>(&c)); }, 24, true);
    t.underground[1] = &w.addCheckBox("Stretch", &field.underGroundStretch);
    w.addRow();
    t.underground[2] = &w.addFloatSlider("Scale", &field.underGroundScale, 10.0f, 400.0f);
    // Sets the starting enable state of the three underground controls, since the handler only
    // runs on a change.
    for (Control* control : t.underground)
        control->Enable(field.renderUnderGround);
    w.addRow();
    w.addButton("Set Skybox", [this](Control&) { openSkyboxDialog(); });
}

// Returns the seconds until the next timed work, or the toolkit's timer value when nothing else is
// due; a negative soonest is taken as no timer. For a height changed at 10.0 and now 10.4, due is
// 0.6 + 0.001 = 0.601; the extra millisecond lands past the strict one-second test in
// updateTerrain.
double ToolWindows::secondsToTimedWork(double nowSeconds) const
{
    double soonest = ToolWindow::SecondsToNextTimer(nowSeconds);
    const MapDocument* doc = document();
    if (m_haveMap && doc && m_terrain && m_ctx.tools->mode == ToolMode::Terrain &&
        m_terrain->height != doc->heightfield().heightScale) {
        // updateTerrain rescales once more than a second has passed.
        const double due = std::max(0.0, m_terrain->lastHeightChange + 1.0 - nowSeconds) + 0.001;
        if (soonest < 0.0 || due < soonest) soonest = due;
    }
    // A level-of-detail change a rescale held back goes with the next update.
    if (m_haveMap && doc && m_terrain && m_ctx.tools->mode == ToolMode::Terrain &&
        m_terrain->lod != m_ctx.tools->lodSetting)
        soonest = 0.0;
    return soonest;
}

void ToolWindows::updateTerrain(double nowSeconds)
{
    MapDocument* doc = document();
    if (!doc || !m_terrain) return;
    TerrainState& t = *m_terrain;
    ToolController& tools = *m_ctx.tools;
    Heightfield& field = doc->heightfield();

    // A dragged height slider rescales the whole terrain at most once a
    // second; the level of detail waits for a frame without a rescale.
    bool rescaled = false;
    // The test is strictly greater than one second, so at least a full second passes between
    // rescales.
    if (t.height != field.heightScale && nowSeconds - t.lastHeightChange > 1.0) {
        if (field.SetHeightScale(t.height)) markModified();
        // The state takes back whatever scale the field holds, so a request SetHeightScale did not
        // take does not repeat each second.
        t.height = field.heightScale;
        t.lastHeightChange = nowSeconds;
        rescaled = true;
    }
    // Skipped in a frame that rescaled, so a rescale and a level-of-detail change never fall in
    // the same frame.
    if (!rescaled && t.lod != tools.lodSetting) {
        tools.lodSetting = t.lod;
        // setLodDistance is optional; the setting is stored and marked modified either way.
        if (m_ctx.setLodDistance) m_ctx.setLodDistance(t.lod);
        markModified();
    }
    if (t.fog != m_ctx.scene->fogEnabled) {
        m_ctx.scene->fogEnabled = t.fog;
        Recompose(doc);
        markModified();
    }
    // One rule for the fog range: far stays FarMinimum(near) or more, the
    // fog ends 100 before far (the camera sets it from far every frame), so
    // the fog always ends after it starts.
    const float farMinimum = FarMinimum(t.nearDistance);
    // The upper end also covers t.farDistance, so a far value above maxClippingPlane stays inside
    // the slider's range.
    t.farSlider->setRange(farMinimum, std::max({tools.maxClippingPlane, farMinimum, t.farDistance}));
    t.farDistance = KeepFarAboveNear(t.nearDistance, t.farDistance);
    Camera& camera = *m_ctx.camera;
    // The projection is rebuilt only when the far distance changed; the view size defaults to 1 by
    // 1 and is kept at least that, so a missing or empty view never gives a zero size.
    if (t.farDistance != camera.frustum.farDistance) {
        camera.frustum.farDistance = t.farDistance;
        int width = 1;
        int height = 1;
        if (m_ctx.viewSize) m_ctx.viewSize(width, height);
        camera.SetProjection(std::max(width, 1), std::max(height, 1));
    }
    m_ctx.scene->fogStart = t.nearDistance;
    // The fog end follows the camera's far distance after the rule above, written every frame.
    m_ctx.scene->fogEnd = FogEndForFar(camera.frustum.farDistance);
}

// ---- Terraform ----

void ToolWindows::showTerraformPanel()
{
    ToolController& tools = *m_ctx.tools;
    ToolWindow& w = *m_control;
    w.setTitle("Terraform");
    // Clamped before it indexes m_toolButtons, so a stored tool out of range cannot index past the
    // buttons.
    tools.currentTool = std::clamp(tools.currentTool, 0, kTerraformToolCount - 1);
    for (int i = 0; i < kTerraformToolCount; ++i) {
        char iconName[32];
        std::snprintf(iconName, sizeof iconName, "%s.tga", kTerraformToolNames[i]);
        m_toolButtons[i] = &w.addSized<ToggleButton>(
            kToolButtonSize, kToolButtonSize, kToolLabels[i],
            [this, i](Control&) { defer([this, i] { selectTerraformTool(i); }); }, icon(iconName));
        // Rows break after the fourth and eighth tool buttons.
        if (i == 3 || i == 7) w.addRow(true);
    }
    // The controller's working copies are what its strokes use and what it
    // files back into the tool's record.
    w.addFloatSlider("Radius", &tools.radius, 1.0f, tools.toolMaxRadius);
    m_terraformStrength = &w.addFloatSlider("Strength", &tools.strength, 0.1f, 1.0f);
    // Ramp has no strength, so its slider is disabled; selecting a tool rebuilds the panel, which
    // resets this.
    m_terraformStrength->Enable(tools.currentTool != static_cast<int>(TerraformTool::Ramp));
    w.addFloatSlider("Softness", &tools.softness, 0.0f, 1.0f);
    m_toolButtons[tools.currentTool]->setChecked(true);
}

void ToolWindows::selectTerraformTool(int tool)
{
    ToolController& tools = *m_ctx.tools;
    if (tool < 0 || tool >= kTerraformToolCount) return;
    tools.selectTerraformTool(tool);
    // The sliders follow the new tool's record.
    if (m_shownMode == static_cast<int>(ToolMode::Terraform)) rebuildPanel();
}

// ---- Detail and Color ----

void ToolWindows::addBrushSliders(BrushSettings& brush, float scaleMinimum, float scaleMaximum, bool withNoise)
{
    // Adds the sliders shared by the Detail and Color brushes, all editing the given working
    // brush; noise is optional and the scale range differs per mode.
    ToolWindow& w = *m_control;
    w.addFloatSlider("Radius", &brush.radius, 0.1f, m_ctx.tools->toolMaxRadius);
    w.addFloatSlider("Strength", &brush.strength, 0.1f, 1.0f);
    w.addFloatSlider("Softness", &brush.softness, 0.0f, 1.0f);
    if (withNoise) w.addFloatSlider("Noise", &brush.noise, 0.0f, 1.0f);
    FloatSlider& scale = w.addFloatSlider("Scale", &brush.scale, scaleMinimum, scaleMaximum);
    // In Color mode the Scale slider is kept as m_colourScale so the Material and Palette code can
    // enable or disable it.
    if (m_ctx.tools->mode == ToolMode::PaintColor) m_colourScale = &scale;
}

void ToolWindows::addSlopeButtons(BrushSettings& brush)
{
    ToolWindow& w = *m_control;
    w.addRow();
    w.addCheckBox("Height", &brush.heightEnabled);
    w.addRow();
    w.addFloatSlider("Height range", &brush.heightRange, 0.1f, 50.0f);
    w.addRow();
    w.addSized<Label>(36, kSlopeButtonSize, "Slope");
    static const char* const kNames[4] = {"Min", "Low", "High", "Max"};
    for (int i = 0; i < 4; ++i) {
        char iconName[32];
        std::snprintf(iconName, sizeof iconName, "slope%d.tga", i + 1);
        // The slope buttons have no handler; each is bound to the brush's slopeButtons flag for
        // its index.
        w.addSized<ToggleButton>(kSlopeButtonSize, kSlopeButtonSize, kNames[i], Control::Handler{}, icon(iconName),
                                 &brush.slopeButtons[i]);
    }
}

void ToolWindows::showDetailPanel()
{
    MapDocument* doc = document();
    if (!doc) return;
    ToolController& tools = *m_ctx.tools;
    TextureLayers& layers = doc->layers();
    ToolWindow& w = *m_control;
    w.setTitle("Detail");
    // Four detail slots are shown, or eight when the layers use eight details.
    const int shown = layers.eightDetails ? 8 : 4;
    // A slot beyond the shown count is reset to 0 and the working brush reloaded from it, so the
    // checked button and sliders match a visible slot.
    if (tools.detailSlot < 0 || tools.detailSlot >= shown) {
        tools.detailSlot = 0;
        tools.loadDetailWorking();
    }
    for (int i = 0; i < shown; ++i) {
        const String name = layers.detailTextureNames[i].fileName();
        // A slot without a texture name is labelled "Detail"; its texture serves as the icon.
        m_detailButtons[i] = &w.addSized<ToggleButton>(
            kDetailButtonSize, kDetailButtonSize, name.empty() ? std::string("Detail") : std::string(name.c_str()),
            [this, i](Control&) { defer([this, i] { selectDetailSlot(i); }); }, layers.detailTextures[i]);
        if (i == 3) w.addRow();
    }
    w.addRow();
    w.addButton("Set Detail Texture", [this](Control&) {
        defer([this] {
            MapDocument* current = document();
            if (!current) return;
            const int slot = m_ctx.tools->detailSlot;
            TextureLayers& l = current->layers();
            String folder;
            // Browsing starts in the program's Textures folder for a default or unnamed slot, else
            // in the folder of the slot's current texture, resolved against the document.
            if (l.defaultTexture[slot] || l.detailTextureNames[slot].empty())
                folder.format("%sTextures", ProgramFolder().c_str());
            else
                folder = current->resolvePath(l.detailTextureNames[slot].c_str()).folder();
            String chosen;
            const FileFilter filter = MakeFileFilter("Textures (*.tga;*.dds;*.png;*.bmp)", "*.tga;*.dds;*.png;*.bmp");
            if (ShowOpenFileDialog(m_ctx.modal, filter, folder.c_str(), chosen)) setDetailTexture(chosen.c_str());
        });
    });
    BrushSettings& brush = tools.detailWorking;
    addBrushSliders(brush, 0.5f, 100.0f, true);
    addSlopeButtons(brush);
    // Safe to index: detailSlot was kept within the shown count above.
    m_detailButtons[tools.detailSlot]->setChecked(true);
}

void ToolWindows::selectDetailSlot(int slot)
{
    ToolController& tools = *m_ctx.tools;
    // Checked against kDetailSlotCount, not the number of slots shown.
    if (slot < 0 || slot >= kDetailSlotCount) return;
    tools.selectDetailSlot(slot);
    if (m_shownMode == static_cast<int>(ToolMode::PaintDetail)) rebuildPanel();
}

// Returns true only when the texture loaded and was given to the current slot; the panel is
// rebuilt so its button shows the new name and icon.
bool ToolWindows::setDetailTexture(const char* path)
{
    MapDocument* doc = document();
    if (!doc || !m_ctx.cache || !path) return false;
    GlTexture* texture = m_ctx.cache->GetTexture(path);
    if (!texture || !texture->isValid()) return false;
    markModified();
    const int slot = m_ctx.tools->detailSlot;
    doc->layers().setDetailTexture(slot, texture, doc->relativePath(path).c_str());
    if (m_shownMode == static_cast<int>(ToolMode::PaintDetail)) rebuildPanel();
    return true;
}

void ToolWindows::showColourPanel()
{
    MapDocument* doc = document();
    if (!doc) return;
    ToolController& tools = *m_ctx.tools;
    TextureLayers& layers = doc->layers();
    ToolWindow& w = *m_control;
    w.setTitle("Color");
    // The packed paint colour is rebuilt from paintRgba on showing the panel; hideColourPanel
    // unpacks it back.
    tools.paintColour = PackPaintColour(tools.paintRgba);
    // An out-of-range slot is reset to 0 with the working brush loaded from that slot's stored
    // brush.
    if (tools.colourSlot < 0 || tools.colourSlot >= kColourSlotCount) {
        tools.colourSlot = 0;
        tools.colourWorking = tools.colourBrushes[0];
    }
    for (int i = 0; i < kColourSlotCount; ++i) {
        char label[16];
        std::snprintf(label, sizeof label, "Paint %d", i + 1);
        m_colourSlotButtons[i] = &w.add<ColourButton>(
            label, &layers.paintMaterials[i], [this, i](Control&) { defer([this, i] { selectColourSlot(i); }); }, 24,
            false);
    }
    w.addRow();
    BrushSettings& brush = tools.colourWorking;
    addBrushSliders(brush, 0.1f, 10.0f, true);
    // The Scale slider is enabled only when a textured palette entry is chosen.
    const bool textured = m_paletteEntry >= 0 && tools.palette[m_paletteEntry].texture != nullptr;
    if (m_colourScale) m_colourScale->Enable(textured);
    addSlopeButtons(brush);
    // Cleared first so no earlier button is touched, and so selectColourTarget cannot take the new
    // slot button for the current target and deselect it.
    m_target = nullptr;
    selectColourTarget(m_colourSlotButtons[tools.colourSlot]);
    m_shownColourSlot = tools.colourSlot;
}

void ToolWindows::hideColourPanel()
{
    ToolController& tools = *m_ctx.tools;
    UnpackPaintColour(tools.paintColour, tools.paintRgba);
    // Later Material and Palette actions no longer enable or disable the Scale slider of a hidden
    // panel.
    m_colourScale = nullptr;
}

void ToolWindows::selectColourSlot(int slot)
{
    ToolController& tools = *m_ctx.tools;
    // Out-of-range slots are ignored before reaching the controller.
    if (slot < 0 || slot >= kColourSlotCount) return;
    tools.selectColourSlot(slot);
    if (m_shownMode == static_cast<int>(ToolMode::PaintColor)) rebuildPanel();
}

// ---- Lighting ----

void ToolWindows::showLightingPanel()
{
    MapDocument* doc = document();
    if (!doc) return;
    TextureLayers& layers = doc->layers();
    Lightmap& lightmap = layers.lightmap;
    LightAndFog& scene = *m_ctx.scene;
    ToolWindow& w = *m_control;
    w.setTitle("Lighting");
    m_lighting = std::make_unique<LightingState>();
    LightingState& l = *m_lighting;

    w.addButton("Generate Entire Lightmap", [this](Control&) {
        // Blocks with the progress bar: outside the user-interface frame.
        defer([this] {
            if (document()) m_ctx.tools->brushes.generateEntireLightmap(true);
        });
    });
    std::copy(scene.lightDirection, scene.lightDirection + 3, l.vector);
    // The sliders start from the pitch and direction derived from the scene's light vector.
    LightAnglesFromVector(l.vector, l.pitch, l.direction);
    // A coloured lightmap gets colour buttons for ambient and light; a grey one gets sliders
    // started from the red channel, which updateLighting writes to all three channels.
    if (layers.colouredLightmap) {
        auto target = [this](Control& c) { selectColourTarget(static_cast<ColourButton*>(&c)); };
        w.add<ColourButton>("Ambient", scene.ambient, target, 24, true);
        w.add<ColourButton>("Light", scene.diffuse, target, 24, true);
        w.addRow();
    } else {
        l.greyAmbient = scene.ambient[0];
        l.greyLight = scene.diffuse[0];
        w.addFloatSlider("Ambient", &l.greyAmbient, 0.0f, 1.0f);
        w.addFloatSlider("Light", &l.greyLight, 0.0f, 1.0f);
    }
    // Copies of the lightmap settings; updateLighting writes them back when they differ.
    l.shadowDist = lightmap.shadowDist;
    l.falloff = lightmap.shadowFalloff;
    l.blur = lightmap.lightMapBlur;
    l.shadows = lightmap.enableShadows;
    l.directionSlider = &w.addFloatSlider("Direction", &l.direction, 0.0f, 360.0f);
    l.pitchSlider = &w.addFloatSlider("Pitch", &l.pitch, 0.0f, 90.0f);
    // Unlike the sliders, the shadows switch writes the lightmap at once and enables or disables
    // the two shadow sliders.
    w.addCheckBox("Shadows", &l.shadows, [this](Control&) {
        MapDocument* current = document();
        if (!m_lighting || !current) return;
        LightingState& state = *m_lighting;
        state.shadowDistSlider->Enable(state.shadows);
        state.falloffSlider->Enable(state.shadows);
        current->layers().lightmap.enableShadows = state.shadows;
    });
    w.addRow();
    l.shadowDistSlider = &w.addFloatSlider("Shadow Dist", &l.shadowDist, 0.0f, 100.0f);
    l.falloffSlider = &w.addFloatSlider("Falloff", &l.falloff, 0.0f, 1.0f);
    w.addFloatSlider("Blur", &l.blur, 0.0f, 1.0f);
    l.shadowDistSlider->Enable(l.shadows);
    l.falloffSlider->Enable(l.shadows);
}

void ToolWindows::updateLighting(float frameSeconds)
{
    MapDocument* doc = document();
    if (!doc || !m_lighting) return;
    LightingState& l = *m_lighting;
    LightAndFog& scene = *m_ctx.scene;
    Lightmap& lightmap = doc->layers().lightmap;

    // Both reports are taken, so neither lingers into the next frame.
    const bool directionMoved = l.directionSlider->takeChanged();
    const bool pitchMoved = l.pitchSlider->takeChanged();
    // A slider change only rebuilds l.vector; the branch below that finds it differing from the
    // scene copies it over in the same frame.
    if (directionMoved || pitchMoved) LightVectorFromAngles(l.pitch, l.direction, l.vector);

    const InputState& input = Input();
    // A left drag in the view, without Alt held at the press, turns the light by the mouse
    // movement, scaled by frame time and view size.
    if (input.buttonDown[MouseLeft] && input.mouseInView && !input.altAtPress &&
        (input.mouseDx != 0 || input.mouseDy != 0)) {
        int width = 1;
        int height = 1;
        if (m_ctx.viewSize) m_ctx.viewSize(width, height);
        DragLight(l.pitch, l.direction, frameSeconds, input.mouseDx, input.mouseDy, width, height);
        LightVectorFromAngles(l.pitch, l.direction, l.vector);
        std::copy(l.vector, l.vector + 3, scene.lightDirection);
        // The sliders are refreshed so they show the angles the drag produced.
        l.directionSlider->Refresh();
        l.pitchSlider->Refresh();
        markModified();
    } else if (!std::equal(l.vector, l.vector + 3, scene.lightDirection)) {
        std::copy(l.vector, l.vector + 3, scene.lightDirection);
    } else if (l.shadowDist != lightmap.shadowDist) {
        lightmap.shadowDist = l.shadowDist;
    } else if (l.falloff != lightmap.shadowFalloff) {
        lightmap.shadowFalloff = l.falloff;
    } else if (l.blur != lightmap.lightMapBlur) {
        lightmap.lightMapBlur = l.blur;
    }
    // Only a grey lightmap uses the two sliders; ambient wins over light when both moved, with
    // light applied on a later frame, and alpha is set to 1.
    if (!doc->layers().colouredLightmap) {
        if (l.greyAmbient != scene.ambient[0]) {
            const float v = l.greyAmbient;
            scene.ambient[0] = scene.ambient[1] = scene.ambient[2] = v;
            scene.ambient[3] = 1.0f;
        } else if (l.greyLight != scene.diffuse[0]) {
            const float v = l.greyLight;
            scene.diffuse[0] = scene.diffuse[1] = scene.diffuse[2] = v;
            scene.diffuse[3] = 1.0f;
        }
    }
}

// ---- Water ----

void ToolWindows::showWaterPanel()
{
    WaterSettings& water = *m_ctx.water;
    ToolWindow& w = *m_control;
    w.setTitle("Water");
    w.addCheckBox("enabled", &water.enabled);
    w.addRow();
    // The height slider edits a copy; updateWater applies it.
    m_waterHeight = water.height;
    w.addFloatSlider("water height", &m_waterHeight, 0.0f, 100.0f);
    w.addFloatSlider("scale", &water.scale, 1.0f, 400.0f);
    w.addFloatSlider("opacity", &water.opacity, 0.0f, 1.0f);
    w.addFloatSlider("distortion", &water.distortion, 0.0f, 1.0f);
    w.addFloatSlider("refraction", &water.refraction, 0.0f, 1.0f);
    w.addFloatSlider("speed", &water.speed, 0.0f, 4.0f);
    w.add<ColourButton>(
        "Water Color", water.colour, [this](Control& c) { selectColourTarget(static_cast<ColourButton*>(&c)); }, 24,
        true);
}

// The height is applied only while water is enabled; a change made while disabled waits in
// m_waterHeight until water is turned on.
void ToolWindows::updateWater()
{
    WaterSettings& water = *m_ctx.water;
    // The reflection plane follows the height the water object is given.
    if (water.enabled && water.height != m_waterHeight) water.height = m_waterHeight;
}
