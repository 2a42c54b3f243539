/*
 * Per-frame editing controller that turns mouse and keyboard state into terraform and paint
 * strokes, undo and redo, and the cursor drawn over the terrain. update runs once a frame: it
 * records the pick, paces paint applications, queues Ctrl+Z requests, hands off to the current
 * mode's update routine and then rebuilds the cursor. Each mode keeps a working copy of its
 * selected brush that is written back to the per-tool or per-slot arrays on every switch of mode,
 * tool or slot, and those arrays are bound to the property table. Strokes are opened, applied and
 * closed through the brushes object, and queued undo and redo requests run only once the left
 * button is up. When setMap receives a null or empty heightfield the controller holds no field,
 * and then the mode updates and the cursor do nothing.
 */
#include "tools/tool_controller.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "camera/camera.h"
#include "props/property_table.h"
#include "shared/input_state.h"
#include "shared/message_box.h"
#include "shared/status_text.h"
#include "terrain/heightfield.h"
#include "texturing/texture_layers.h"

namespace {

// Registers three settings per brush under keys built as family, brush name and field, e.g.
// "detail_Detail1_radius"; snprintf truncates any key longer than 63 characters.
void registerBrush(PropertyTable& settings, const char* family, BrushSettings& brush)
{
    char key[64];
    std::snprintf(key, sizeof key, "%s_%s_radius", family, brush.name.c_str());
    settings.add(key, brush.radius);
    std::snprintf(key, sizeof key, "%s_%s_strength", family, brush.name.c_str());
    settings.add(key, brush.strength);
    std::snprintf(key, sizeof key, "%s_%s_softness", family, brush.name.c_str());
    settings.add(key, brush.softness);
}

bool finite(float value)
{
    return std::isfinite(value);
}

// Keeps value when it is finite and within [low, high], else the default.
void keepWithin(float& value, float low, float high, float fallback)
{
    // NaN fails the finite test and every comparison, so it is replaced by the fallback too.
    if (!finite(value) || value < low || value > high) value = fallback;
}

} // namespace

ToolController::ToolController(PropertyTable& settings, Camera& camera) : m_camera(camera)
{
    // Names are given before registerBrush runs, because it builds the setting keys from them.
    for (int i = 0; i < kTerraformToolCount; ++i)
        terraformBrushes[i].name = kTerraformToolNames[i];
    for (int i = 0; i < kDetailSlotCount; ++i)
        detailBrushes[i].name.format("Detail%d", i + 1);
    for (int i = 0; i < kColourSlotCount; ++i)
        colourBrushes[i].name.format("Color%d", i + 1);

    // The property table is handed the fields themselves, so loading settings writes straight into
    // this controller and the camera; sanitizeSettings is there to repair what was loaded.
    settings.registerEntry("toolbarPosition", PropertyKind::Int2, &toolbarPosition);
    settings.registerEntry("controlPosition", PropertyKind::Int2, &controlPosition);
    settings.registerEntry("materialPosition", PropertyKind::Int2, &materialPosition);
    settings.registerEntry("palettePosition", PropertyKind::Int2, &palettePosition);
    settings.add("LOD", lodSetting);
    settings.add("maxTerrainHeight", maxTerrainHeight);
    settings.add("maxClippingPlane", maxClippingPlane);
    settings.add("toolMaxRadius", toolMaxRadius);
    settings.add("terraformStrengthMultiplier", terraformStrengthMultiplier);
    settings.add("enableDetail", enableDetail);
    settings.add("enableColorMap", enableColorMap);
    settings.add("enableLightMap", enableLightMap);
    settings.add("wasdControls", m_camera.wasdMode);
    settings.add("cameraSpeed", m_camera.speedFactor);
    settings.add("reverseMouse", m_camera.reverseMouse);

    for (BrushSettings& brush : terraformBrushes)
        registerBrush(settings, "terraform", brush);
    for (BrushSettings& brush : detailBrushes)
        registerBrush(settings, "detail", brush);
    for (BrushSettings& brush : colourBrushes)
        registerBrush(settings, "color", brush);

    // One material entry per palette item, keyed by its index.
    for (int i = 0; i < kPaletteSize; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "palleteItem%d", i);
        settings.registerEntry(key, PropertyKind::MaterialKind, &palette[i]);
    }
}

void ToolController::sanitizeSettings()
{
    // A default-constructed BrushSettings supplies the fallback radius, strength and softness.
    const BrushSettings defaults;
    // A level of detail outside 4 to 40 falls back to 8.
    if (lodSetting < 4 || lodSetting > 40) lodSetting = 8;
    // The sliders run from 1 (height, radius) or 0 (clipping) up to these.
    keepWithin(maxTerrainHeight, 1.0f, 1e7f, 300.0f);
    keepWithin(maxClippingPlane, 1.0f, 1e7f, 2000.0f);
    keepWithin(toolMaxRadius, 1.0f, 1e5f, 100.0f);
    keepWithin(terraformStrengthMultiplier, 1e-6f, 1e7f, 100.0f);
    keepWithin(m_camera.speedFactor, 1e-3f, 1e3f, 1.0f);

    auto sanitizeBrushes = [&](BrushSettings* brushes, int count) {
        for (int i = 0; i < count; ++i) {
            BrushSettings& brush = brushes[i];
            // Radius has no upper bound here, only a positive, finite one; adjustRadius keeps
            // drags within toolMaxRadius.
            if (!finite(brush.radius) || brush.radius <= 0.0f) brush.radius = defaults.radius;
            keepWithin(brush.strength, 0.0f, 1.0f, defaults.strength);
            keepWithin(brush.softness, 0.0f, 1.0f, defaults.softness);
        }
    };
    sanitizeBrushes(terraformBrushes, kTerraformToolCount);
    sanitizeBrushes(detailBrushes, kDetailSlotCount);
    sanitizeBrushes(colourBrushes, kColourSlotCount);
}

bool ToolController::canClose()
{
    // With no unsaved change the program can close without asking.
    if (!mapModified) return true;
    MessageAnswer answer =
        ShowMessageBox("Glebora", "Map Has Changed.\n\nSave Map?", MessageIcon::Warning, MessageButtons::YesNoCancel);
    switch (answer) {
    case MessageAnswer::Yes:
        // Save may fall back to Save As, which the user can cancel: only a
        // save that really happened lets the program move on.
        if (saveMap) saveMap();
        return !mapModified;
    case MessageAnswer::No:
        return true;
    default:
        // Cancel, or any other answer, keeps the program open.
        return false;
    }
}

void ToolController::setMap(Heightfield* field, TextureLayers* layers)
{
    // An empty heightfield counts as no map; layers are dropped with it, so m_layers is never set
    // without m_field.
    m_field = field && !field->empty() ? field : nullptr;
    m_layers = m_field ? layers : nullptr;
    // The undo stack and brushes receive the field as passed, even when it is empty.
    undoStack.setTerrain(field, layers);
    brushes.setTarget(field, layers, &undoStack);
    m_pendingHistory.clear();
    // -1 on every axis is the sentinel for "no point"; markDirty and the cursor test brushPoint.x
    // against it.
    brushPoint = lastPick = rampStart = {-1.0f, -1.0f, -1.0f};
    pickValid = false;
    paintTick = 0.0f;
    lastLightmapSeconds = 0.0f;
    m_cursor = {};
    // In detail mode the slot is written back and reloaded so the working scale comes from the new
    // map's detailScales.
    if (mode == ToolMode::PaintDetail) {
        detailBrushes[detailSlot] = detailWorking;
        loadDetailWorking();
        ++panelRevision;
    }
}

// ---------------------------------------------------------------------------
// The frame

void ToolController::update(InputState& input, const ToolFrame& frame)
{
    // A pick counts only when it hit the terrain and a map is loaded.
    pickValid = frame.pick.onTerrain && m_field;
    lastPick = pickValid ? frame.pick.point : Vec3{-1.0f, -1.0f, -1.0f};
    // A press that began with Alt held is the camera's drag, not a stroke.
    const bool leftHeld = input.buttonDown[MouseLeft] && !input.altAtPress;

    // Paint applications run only on frames where paintTick is 0. At 60 fps the threshold is 2, so
    // the tick goes 1, 2, then 3 resets it to 0: one application every third held frame, about 20
    // a second.
    if (leftHeld && pickValid) {
        paintTick += 1.0f;
        if (paintTick > frame.fps / 30.0f) paintTick = 0.0f;
    } else {
        paintTick = 0.0f;
    }

    // Z and Ctrl let go together can arrive in one frame: Ctrl held in the
    // frame before counts as well.
    const bool ctrl = input.keyDown[vk::Control] || m_ctrlHeld;
    const bool shift = input.keyDown[vk::Shift] || m_shiftHeld;
    m_ctrlHeld = input.keyDown[vk::Control];
    m_shiftHeld = input.keyDown[vk::Shift];
    // Ctrl+Z queues an undo and Ctrl+Shift+Z a redo; the toggle and key are consumed so the press
    // is acted on once.
    if (ctrl && input.keyToggle['Z']) {
        input.keyToggle['Z'] = false;
        input.keyDown['Z'] = false;
        m_pendingHistory.push_back(shift);
    } else if (!ctrl) {
        // Clearing Z's toggle while Ctrl is up stops a Z pressed earlier from firing when Ctrl is
        // pressed later.
        input.keyToggle['Z'] = false;
    }

    // Caps Lock and the "Hide Windows" item both flip the windows: a change
    // of the key's toggle flips them, so the menu item is not undone by
    // the key's standing state on the next frame.
    if (input.keyToggle[vk::CapsLock] != m_lastCapsToggle) {
        m_lastCapsToggle = input.keyToggle[vk::CapsLock];
        toggleWindowsHidden();
    }

    if (m_field) {
        // With Alt down no tool runs, so an Alt press never paints.
        if (!input.keyDown[vk::Alt])
            runModeUpdate(input, frame, leftHeld);
        else if (!leftHeld)
            finishStroke(true); // released with Alt held: the stroke still ends here
    }
    // The raw button state, Alt or not, is kept so queued history waits for any press to end.
    m_buttonHeld = input.buttonDown[MouseLeft];
    if (!m_buttonHeld) runPendingHistory();
    updateCursorView(input, frame);
}

void ToolController::runModeUpdate(InputState& input, const ToolFrame& frame, bool leftHeld)
{
    // Modes without a case here rely only on their hook below.
    switch (mode) {
    case ToolMode::Terraform:
        updateTerraform(input, frame, leftHeld);
        break;
    case ToolMode::PaintDetail:
        updateDetail(input, frame, leftHeld);
        break;
    case ToolMode::PaintColor:
        updateColour(input, frame, leftHeld);
        break;
    default:
        break;
    }
    // Every mode, including the three above, gets its optional update hook after the built-in
    // handling.
    if (modeHooks[static_cast<int>(mode)].update) modeHooks[static_cast<int>(mode)].update(input, frame);
}

void ToolController::finishStroke(bool withRamp)
{
    // A terraform stroke keeps the final brush height for Level with Ctrl and resets the lightmap
    // timer; a paint stroke just ends.
    if (brushes.terraformStrokeActive()) {
        savedLevelHeight = brushPoint.y;
        brushes.endTerraform(withRamp);
        lastLightmapSeconds = 0.0f;
        mapModified = true;
    } else if (brushes.strokeActive()) {
        brushes.endPaint();
    }
}

// Requests run in the order they were queued; the map counts as modified only when a step moved
// the stack position, so an undo with nothing left changes nothing.
void ToolController::runPendingHistory()
{
    for (bool redoStep : m_pendingHistory) {
        const int before = undoStack.position();
        if (redoStep)
            undoStack.redo();
        else
            undoStack.undo();
        if (undoStack.position() != before) mapModified = true;
    }
    m_pendingHistory.clear();
}

void ToolController::undo()
{
    m_pendingHistory.push_back(false);
    // Menu requests join the same queue and run at once only when no button is held and no stroke
    // is open; otherwise update runs them after release.
    if (!m_buttonHeld && !brushes.strokeActive()) runPendingHistory();
}

void ToolController::redo()
{
    m_pendingHistory.push_back(true);
    if (!m_buttonHeld && !brushes.strokeActive()) runPendingHistory();
}

void ToolController::adjustRadius(float& value, float dy, float lowest)
{
    // The step grows with the radius and dragging down shrinks it: value 50, dy 10 gives 50 - (0.2
    // + 0.05) x 10 = 47.5.
    value = value - (value * 0.01f * 0.4f + 0.05f) * dy;
    // The Radius sliders end at toolMaxRadius; the drag keeps to the same range.
    if (!(value >= lowest)) value = lowest;
    if (value > toolMaxRadius) value = toolMaxRadius;
    ++panelRevision;
}

// ---------------------------------------------------------------------------
// Terraform

void ToolController::storeTerraformWorking()
{
    // Copies the working slider values into the selected tool's record.
    BrushSettings& record = terraformBrushes[currentTool];
    record.radius = radius;
    record.strength = strength;
    record.softness = softness;
}

void ToolController::loadTerraformWorking()
{
    const BrushSettings& record = terraformBrushes[currentTool];
    radius = record.radius;
    strength = record.strength;
    softness = record.softness;
}

void ToolController::ensureTerraformStroke(TerraformTool tool)
{
    // A running stroke of the same tool continues; otherwise a new one starts from the tool's
    // stored settings.
    if (brushes.terraformStrokeActive() && brushes.strokeTool() == tool) return;
    // A change of tool within one press (Space pressed or let go) closes
    // the stroke so far: each tool's changes are one entry of their own.
    if (brushes.strokeActive()) finishStroke(false);
    BrushSettings brush = terraformBrushes[currentTool];
    brushes.beginTerraform(tool, brush);
}

void ToolController::updateTerraform(InputState& input, const ToolFrame& frame, bool leftHeld)
{
    // An out-of-range tool index falls back to the first tool.
    if (currentTool < 0 || currentTool >= kTerraformToolCount) currentTool = 0;
    Vec3 p = lastPick;
    // Stored every frame so the tool's record follows slider edits even without a stroke.
    storeTerraformWorking();
    const bool space = input.keyDown[vk::Space];
    if (space && pickValid) {
        // Space snaps to the nearest vertex (12.6 becomes 13 for non-negative positions) and puts
        // the point 0.2 below the ground there.
        p.x = std::trunc(p.x + 0.5f);
        p.z = std::trunc(p.z + 0.5f);
        p.y = m_field->GetHeight(p.x, p.z) - 0.2f;
    }

    if (input.keyToggle[vk::Tab]) {
        input.keyToggle[vk::Tab] = false;
        // Tab swaps back to the tool used before; with no previous tool the frame goes on.
        if (previousIndex != -1) {
            selectTerraformTool(previousIndex);
            return;
        }
    }

    if (!leftHeld) {
        // Releasing over a Ramp drag with Space held lays no slope.
        if (brushes.strokeActive()) finishStroke(!space);
        // The brush height before the point moves is kept for Level with Ctrl, so it holds the
        // height the brush had just before the press.
        savedLevelHeight = brushPoint.y;
        brushPoint = p;
        return;
    }

    const float dy = static_cast<float>(input.mouseDy);
    // Shift-drag resizes the brush instead of applying it, both in the record and in the open
    // stroke.
    if (input.keyDown[vk::Shift]) {
        adjustRadius(radius, dy, 1.0f);
        storeTerraformWorking();
        brushes.brush().radius = radius;
        return;
    }

    if (pickValid && space) {
        // Point works on a fixed vertex: the first frame of a Point stroke fixes brushPoint and
        // rampStart, and later frames keep applying there even if the mouse moves.
        const bool first = !(brushes.terraformStrokeActive() && brushes.strokeTool() == TerraformTool::Point);
        ensureTerraformStroke(TerraformTool::Point);
        if (first) brushPoint = rampStart = p;
        brushes.applyTerraform(brushPoint, TerraformFrameAmount(TerraformTool::Point, terraformBrushes[currentTool],
                                                                {frame.dt, dy, false, terraformStrengthMultiplier}));
        mapModified = true;
        // The lightmap follows Point edits only while the frame rate stays above 30.
        if (frame.fps > 30.0f) brushes.refreshLightmap(true, false);
        return;
    }

    const auto tool = static_cast<TerraformTool>(currentTool);
    // Grab may go on with no terrain under the cursor, but only once a Grab stroke is running;
    // every other tool needs a pick.
    if (tool != TerraformTool::Grab && !pickValid) {
        brushPoint = {-1.0f, -1.0f, -1.0f};
        return;
    }
    if (tool == TerraformTool::Grab && !pickValid &&
        !(brushes.terraformStrokeActive() && brushes.strokeTool() == TerraformTool::Grab))
        return;

    ensureTerraformStroke(tool);
    BrushSettings& stroke = brushes.brush();
    stroke.radius = radius;
    stroke.strength = strength;
    stroke.softness = softness;
    // Level with Ctrl holds the height saved before the stroke instead of the height under the
    // cursor.
    if (tool == TerraformTool::Level && input.keyDown[vk::Control]) p.y = savedLevelHeight;
    const float amount =
        TerraformFrameAmount(tool, stroke, {frame.dt, dy, input.keyDown[vk::Control], terraformStrengthMultiplier});
    brushes.applyTerraform(p, amount);
    // The brush point and ramp start come back from the brushes object.
    brushPoint = brushes.brushPoint();
    rampStart = brushes.rampStart();
    mapModified = true;
    // Ramp changes nothing live, so it skips the live lightmap refresh.
    if (tool == TerraformTool::Ramp) return;
    brushes.refreshLightmapLive();
    lastLightmapSeconds = brushes.liveLightmapSeconds();
}

// ---------------------------------------------------------------------------
// Painting

int ToolController::detailSlotsShown() const
{
    // Eight slots show only when the layers carry eight detail textures; otherwise four.
    return m_layers && m_layers->detailCount == 8 ? 8 : 4;
}

void ToolController::updateDetail(InputState& input, const ToolFrame& frame, bool leftHeld)
{
    // A slot beyond those shown falls back to the first.
    if (detailSlot < 0 || detailSlot >= detailSlotsShown()) detailSlot = 0;
    if (input.keyToggle[vk::Tab]) {
        input.keyToggle[vk::Tab] = false;
        if (previousIndex != -1) {
            if (brushes.strokeActive()) brushes.endPaint();
            selectDetailSlot(previousIndex);
            return;
        }
    }
    if (leftHeld && input.keyDown[vk::Shift]) {
        adjustRadius(detailWorking.radius, static_cast<float>(input.mouseDy), 0.1f);
        brushes.brush().radius = detailWorking.radius;
        return;
    }
    if (leftHeld) {
        // Painting skips frames with no pick and frames the paint tick holds back.
        if (!pickValid || paintTick != 0.0f) return;
        brushPoint = lastPick;
        // A stroke starts with the working settings, and each frame copies them in so slider edits
        // apply mid-stroke.
        if (!brushes.strokeActive()) brushes.beginDetail(detailSlot, detailWorking);
        brushes.brush() = detailWorking;
        detailBrushes[detailSlot] = detailWorking;
        brushes.applyPaint(lastPick, PaintFrameAmount(PaintKind::Detail, frame.dt, detailWorking.strength));
        // The slope setting is read back from the stroke's brush, since the stroke can change it.
        detailBrushes[detailSlot].slopeEnabled = brushes.brush().slopeEnabled;
        mapModified = true;
        return;
    }
    brushPoint = lastPick;
    // The height band is centred on the ground under the cursor when a
    // stroke starts.
    if (pickValid) detailWorking.height = lastPick.y;
    if (brushes.strokeActive()) brushes.endPaint();
    detailBrushes[detailSlot] = detailWorking;
    // The Scale slider retiles the slot: a change the map keeps.
    if (m_layers && detailWorking.scale > 0.0f && std::isfinite(detailWorking.scale) &&
        m_layers->detailScales[detailSlot] != detailWorking.scale) {
        m_layers->detailScales[detailSlot] = detailWorking.scale;
        mapModified = true;
    }
}

void ToolController::loadDetailWorking()
{
    if (detailSlot < 0 || detailSlot >= kDetailSlotCount) detailSlot = 0;
    // The scale lives in the map's layers rather than the stored brush, so it is read from there
    // when a map is loaded.
    detailWorking = detailBrushes[detailSlot];
    if (m_layers) detailWorking.scale = m_layers->detailScales[detailSlot];
}

void ToolController::updateColour(InputState& input, const ToolFrame& frame, bool leftHeld)
{
    if (colourSlot < 0 || colourSlot >= kColourSlotCount) colourSlot = 0;
    const bool ctrl = input.keyDown[vk::Control];
    // The pick cursor shows while Ctrl is held over terrain in the view.
    colourPickCursor = ctrl && pickValid && frame.mouseInView;
    if (input.keyToggle[vk::Tab]) {
        input.keyToggle[vk::Tab] = false;
        // Six slots: the one after the sixth is the first.
        if (previousIndex >= kColourSlotCount) previousIndex = 0;
        if (previousIndex != -1) {
            if (brushes.strokeActive()) brushes.endPaint();
            selectColourSlot(previousIndex);
            return;
        }
    }
    if (leftHeld && input.keyDown[vk::Shift]) {
        adjustRadius(colourWorking.radius, static_cast<float>(input.mouseDy), 0.1f);
        brushes.brush().radius = colourWorking.radius;
        return;
    }
    if (leftHeld && ctrl) {
        float rgba[4];
        // Ctrl-click picks the map colour under the cursor into paintColour and the slot's
        // material; frames without a readable colour do nothing.
        if (pickValid && frame.mouseInView && m_layers && m_layers->colourMap.colourAt(lastPick.x, lastPick.z, rgba)) {
            // Each channel is clamped to [0, 1] and rounded to a byte: 0.5 gives 128. The result
            // is packed as opaque 0xFFRRGGBB.
            auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
            paintColour = 0xFF000000u | byte(rgba[0]) << 16 | byte(rgba[1]) << 8 | byte(rgba[2]);
            Material& slot = m_layers->paintMaterials[colourSlot];
            for (int i = 0; i < 3; ++i)
                slot.colour[i] = rgba[i];
            slot.colour[3] = 1.0f;
            ++panelRevision;
        }
        return;
    }
    if (leftHeld) {
        if (!pickValid || paintTick != 0.0f) return;
        brushPoint = lastPick;
        if (!brushes.strokeActive())
            brushes.beginColour(paintColour, colourWorking, paintTexture && !paintItemPlain ? paintTexture : nullptr);
        brushes.brush() = colourWorking;
        colourBrushes[colourSlot] = colourWorking;
        brushes.applyPaint(lastPick, PaintFrameAmount(PaintKind::Colour, frame.dt, colourWorking.strength));
        mapModified = true;
        return;
    }
    // As in detail mode, the height band follows the ground while the button is up.
    if (pickValid) colourWorking.height = lastPick.y;
    brushPoint = lastPick;
    if (brushes.strokeActive()) brushes.endPaint();
    colourBrushes[colourSlot] = colourWorking;
}

// ---------------------------------------------------------------------------
// Buttons

void ToolController::setMode(ToolMode newMode)
{
    if (newMode == mode) return;
    // The open stroke ends with its ramp laid, then the old mode's hook hides its panel.
    if (brushes.strokeActive()) finishStroke(true);
    if (auto& show = modeHooks[static_cast<int>(mode)].show) show(false);
    // The old mode's working brush goes back to its record before the mode changes.
    if (mode == ToolMode::Terraform) storeTerraformWorking();
    if (mode == ToolMode::PaintDetail) detailBrushes[detailSlot] = detailWorking;
    if (mode == ToolMode::PaintColor) colourBrushes[colourSlot] = colourWorking;
    mode = newMode;
    // Tab has no earlier tool or slot to return to in the new mode.
    previousIndex = -1;
    if (mode == ToolMode::Terraform) loadTerraformWorking();
    if (mode == ToolMode::PaintDetail) {
        if (detailSlot < 0 || detailSlot >= detailSlotsShown()) detailSlot = 0;
        loadDetailWorking();
    }
    if (mode == ToolMode::PaintColor) colourWorking = colourBrushes[colourSlot];
    // The new mode's working brush is loaded before its hook shows the panel, which can then read
    // it.
    if (auto& show = modeHooks[static_cast<int>(mode)].show) show(true);
    ++panelRevision;
}

void ToolController::selectDefaultTool()
{
    setMode(ToolMode::Terraform);
    selectTerraformTool(static_cast<int>(TerraformTool::Raise));
    // Reset after selectTerraformTool, which sets previousIndex to the tool left behind.
    previousIndex = -1;
}

void ToolController::selectTerraformTool(int index)
{
    // Any index outside the tool range selects the last tool.
    if (index < 0 || index >= kTerraformToolCount - 1) index = kTerraformToolCount - 1;
    if (index == currentTool) return;
    // Only a terraform stroke is closed; a paint stroke cannot be open in this mode.
    if (brushes.terraformStrokeActive()) finishStroke(true);
    storeTerraformWorking();
    // Remembering the tool left lets Tab swap back to it.
    previousIndex = currentTool;
    currentTool = index;
    loadTerraformWorking();
    ++panelRevision;
}

void ToolController::selectDetailSlot(int index)
{
    // Out-of-range or unchanged selections do nothing, leaving previousIndex as it was.
    if (index < 0 || index >= detailSlotsShown() || index == detailSlot) return;
    if (brushes.strokeActive()) brushes.endPaint();
    detailBrushes[detailSlot] = detailWorking;
    previousIndex = detailSlot;
    detailSlot = index;
    loadDetailWorking();
    ++panelRevision;
}

void ToolController::selectColourSlot(int index)
{
    if (index < 0 || index >= kColourSlotCount || index == colourSlot) return;
    if (brushes.strokeActive()) brushes.endPaint();
    colourBrushes[colourSlot] = colourWorking;
    previousIndex = colourSlot;
    colourSlot = index;
    // Colour slots take their working copy straight from the record; only detail slots read a
    // scale from the map.
    colourWorking = colourBrushes[colourSlot];
    ++panelRevision;
}

// ---------------------------------------------------------------------------
// Lightmap

void ToolController::markDirty(float brushRadius)
{
    mapModified = true;
    // The modified flag is set even when there is no point to mark; the dirty rectangle is the
    // brush square grown by one vertex, clamped with the grid's last index.
    if (!m_field || !pickValid || brushPoint.x == -1.0f) return;
    brushes.markDirty(clampRect(inflate(brushRect(brushPoint, brushRadius), 1), m_field->size() - 1, 0));
}

void ToolController::refreshLightmap(bool withShadows, bool clear)
{
    // With nothing dirty there is nothing to refresh and the map stays unmodified.
    if (dirtyRect().empty()) return;
    mapModified = true;
    brushes.refreshLightmap(withShadows, clear);
}

void ToolController::generateEntireLightmap()
{
    if (!m_field) return;
    brushes.generateEntireLightmap(true);
    mapModified = true;
}

// ---------------------------------------------------------------------------
// Cursor

void ToolController::updateCursorView(const InputState& input, const ToolFrame& frame)
{
    // The cursor is rebuilt from empty every frame, so every early return leaves it hidden.
    m_cursor = {};
    if (!m_field || !frame.mouseInView || input.keyDown[vk::Alt]) return;
    if (mode == ToolMode::Terraform) {
        // With Space down only the vertex Point would edit is shown, as a sphere on the ground.
        if (input.keyDown[vk::Space]) {
            if (!pickValid) return;
            const float x = std::trunc(lastPick.x + 0.5f);
            const float z = std::trunc(lastPick.z + 0.5f);
            m_cursor.shape = CursorShape::Sphere;
            m_cursor.centre = {x, m_field->GetHeight(x, z), z};
            return;
        }
        const bool dragging = input.buttonDown[MouseLeft] && !input.altAtPress;
        // The ramp guide appears only once a Ramp stroke has been applied, from its start to the
        // cursor.
        if (currentTool == static_cast<int>(TerraformTool::Ramp) && dragging && !input.keyDown[vk::Shift] &&
            pickValid && brushes.terraformStrokeActive() && !brushes.strokeUnapplied()) {
            m_cursor.shape = CursorShape::RampGuide;
            m_cursor.centre = brushes.rampStart();
            m_cursor.end = lastPick;
            m_cursor.radius = radius;
            return;
        }
        m_cursor.radius = radius;
    } else if (mode == ToolMode::PaintColor) {
        // While Ctrl picks a colour the brush circle is hidden.
        if (input.keyDown[vk::Control] && pickValid) return;
        m_cursor.radius = colourWorking.radius;
    } else if (mode == ToolMode::PaintDetail) {
        m_cursor.radius = detailWorking.radius;
    } else {
        return;
    }
    // No circle is drawn while the brush point holds the -1 sentinel.
    if (brushPoint.x == -1.0f) return;
    m_cursor.shape = CursorShape::Circle;
    m_cursor.centre = brushPoint;
}
