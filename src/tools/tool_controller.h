// ToolController: the active tool, the brush records and the tool windows.
//
// It is also the tool-window manager: constructing it registers, in the
// application's settings table, the tool-window positions, the terrain
// panel limits and switches, the camera options, every brush record's
// radius, strength and softness, and the 28 palette entries, in the order
// Glebora.ini stores them.
//
// Once per frame update() turns the input state, the frame time and the
// pick under the cursor into brush strokes on the open map:
//   - Terraform: the left button drags the current tool (Raise .. Ramp);
//     Space snaps to the nearest vertex and drags it alone ("point");
//     Ctrl turns Raise into Lower and back, and makes Level keep the height
//     found before the button went down; Shift with the button held
//     resizes the brush by vertical motion (upward grows it).
//   - PaintDetail, PaintColor: the left button paints the current slot,
//     paced by the paint tick; Ctrl with the button in PaintColor picks the
//     colour under the cursor.
//   - Tab switches back to the tool or slot used before; Ctrl+Z undoes,
//     Ctrl+Shift+Z redoes; Caps Lock hides or shows the tool windows.
// Every press of the left button is one stroke and one undo entry (per
// tool: holding Space mid-drag starts a point stroke). Strokes run through
// `brushes`, the BrushController the batch commands use too. An undo or a
// redo asked for while the button is down waits until it is released.
// A press that starts with Alt held belongs to the camera.
//
// The tool windows (ui) bind their controls straight to the public
// settings below (mode, currentTool, the working records, the slots, the
// paint colour, windowsHidden) and call the select*/setMode functions from
// their buttons; panelRevision tells them when the controller changed a
// value they show.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "camera/cursor_pick.h"
#include "props/material.h"
#include "shared/grid_rect.h"
#include "shared/string.h"
#include "shared/vec3.h"
#include "tools/brush.h"
#include "tools/brush_controller.h"
#include "tools/undo_stack.h"

class Camera;
class Heightfield;
class Image;
class PropertyTable;
class TextureLayers;
struct InputState;

enum class ToolMode { Terrain = 0, Terraform = 1, PaintColor = 2, PaintDetail = 3, Lighting = 4, Water = 5 };

constexpr int kDetailSlotCount = 8;
constexpr int kColourSlotCount = 6;
constexpr int kPaletteSize = 28;

constexpr int kToolModeCount = 6;

// A tool window's position in client coordinates of the main window.
struct WindowPosition {
    int x = 0;
    int y = 0;
};

// What the frame hands the tools besides the input state.
struct ToolFrame {
    float dt = 0.0f;          // frame time, seconds
    float fps = 0.0f;         // this frame's rate
    CursorPick pick;          // the terrain point under the cursor
    bool mouseInView = false; // inside the 3D view and not over a tool window
};

// A mode's panel and per-frame work, as the tool windows install them:
// show(true) builds the panel, show(false) stores its values back; update
// runs every frame in the mode (after the brush work of the brush modes).
struct ToolModeHooks {
    std::function<void(bool show)> show;
    std::function<void(InputState& input, const ToolFrame& frame)> update;
};

class ToolController {
public:
    // Registers every setting of the tool windows and brushes in settings;
    // the camera's options are registered with the camera's own fields.
    ToolController(PropertyTable& settings, Camera& camera);
    ToolController(const ToolController&) = delete;
    ToolController& operator=(const ToolController&) = delete;

    // Replaces values read from Glebora.ini that make no sense for their
    // setting (a radius of 0, a maximum below its minimum, NaN) by their
    // defaults, so nothing downstream divides by them.
    void sanitizeSettings();

    // The save-changes prompt: true when the program may drop the open map.
    bool canClose();
    // Saves the open map (bound by the map commands); clears mapModified on success.
    std::function<void()> saveMap;

    // The map the tools edit (nullptr: none). Empties the edit history and
    // drops a stroke in progress; New and Load call it.
    void setMap(Heightfield* field, TextureLayers* layers);

    // ---- The frame ----
    // Applies this frame's input to the open map (nothing without one).
    // Consumes the toggles it acts on (Tab, Z).
    void update(InputState& input, const ToolFrame& frame);

    // ---- Buttons of the panels ----
    // Changing the mode stores the old panel (show(false)), builds the new
    // one (show(true)) and forgets the previous tool or slot.
    void setMode(ToolMode newMode);
    // New and Load: Terraform with Raise, ready to sculpt.
    void selectDefaultTool();
    // index 0..6 selects that tool; anything else selects Ramp.
    void selectTerraformTool(int index);
    // index among the slot buttons shown (4, or 8 in eight-detail mode).
    void selectDetailSlot(int index);
    void selectColourSlot(int index);

    // ---- Lightmap upkeep ----
    // Marks the ground within radius of the brush point (and the shadows
    // it casts) as needing relighting; the map counts as modified.
    void markDirty(float radius);
    // Relights the ground marked since the last full refresh; clear
    // forgets the mark afterwards.
    void refreshLightmap(bool withShadows, bool clear);
    // "Generate Entire Lightmap".
    void generateEntireLightmap();
    const GridRect& dirtyRect() const { return brushes.dirtyRect(); }

    // ---- History ----
    // Ctrl+Z and Ctrl+Shift+Z; the "Undo/Redo" menu jumps through
    // undoStack directly. Both wait while the left button is down.
    void undo();
    void redo();
    // Undo or redo requests waiting for the button to go up.
    int pendingHistorySteps() const { return static_cast<int>(m_pendingHistory.size()); }

    // "Hide Windows" (and Caps Lock): the tool windows draw nothing while
    // windowsHidden is set.
    void toggleWindowsHidden() { windowsHidden = !windowsHidden; }

    ToolMode mode = ToolMode::Terrain;
    bool mapModified = false;
    ToolModeHooks modeHooks[kToolModeCount];
    bool windowsHidden = false;
    // Grows whenever update or a select function changes a value a panel
    // shows (radius by Shift-drag, the current tool, a picked colour).
    unsigned panelRevision = 0;

    // Terraform: the current tool (TerraformTool 0..7) and the working
    // copies of its radius, strength and softness, which the sliders edit
    // and which go back into its record every frame and on tool switch.
    int currentTool = 0;
    float radius = 20.0f;
    float strength = 0.5f;
    float softness = 1.0f;

    // Detail painting: the current slot (0..7) and its working record.
    int detailSlot = 0;
    BrushSettings detailWorking;
    // The working record from the current slot's record. Its scale is the
    // open map's tiling of that slot: the record is written back into the
    // map whenever the button is up, so a scale from elsewhere would
    // retile the map as soon as the detail tool is picked.
    void loadDetailWorking();
    // Colour painting: the current slot (0..5) and its working record.
    int colourSlot = 0;
    BrushSettings colourWorking;
    // The paint colour, 0xAARRGGBB; the Material window's colour box edits it.
    uint32_t paintColour = 0xFFFFFFFF;
    // The Material window's texture (not owned; nullptr for none) and
    // whether the selected palette item is a plain colour: the colour
    // brush paints the colour times the texture when one is set and the
    // item is not plain.
    const Image* paintTexture = nullptr;
    bool paintItemPlain = true;
    // Set by update: PaintColor with Ctrl held over the terrain shows the
    // colour-pick cursor.
    bool colourPickCursor = false;

    // The tool or slot selected before the current one; -1 when none.
    int previousIndex = -1;
    // Where the brush is (x = -1: nowhere), the pick of this frame, and
    // where a ramp drag began.
    Vec3 brushPoint = {-1.0f, -1.0f, -1.0f};
    Vec3 lastPick = {-1.0f, -1.0f, -1.0f};
    Vec3 rampStart = {-1.0f, -1.0f, -1.0f};
    bool pickValid = false;
    // Paint applications happen on frames where it is 0.
    float paintTick = 0.0f;
    // Duration of the stroke's last live relighting (0 between strokes).
    float lastLightmapSeconds = 0.0f;
    // Ctrl+Level levels toward the height under the cursor before the press.
    float savedLevelHeight = 0.0f;

    BrushSettings terraformBrushes[kTerraformToolCount];
    BrushSettings detailBrushes[kDetailSlotCount];
    BrushSettings colourBrushes[kColourSlotCount];
    Material palette[kPaletteSize];

    // Tool windows, in the order they are created.
    WindowPosition controlPosition;
    WindowPosition materialPosition;
    WindowPosition toolbarPosition;
    WindowPosition palettePosition;

    // Terrain panel.
    int lodSetting = 8;
    float maxTerrainHeight = 300.0f;
    float maxClippingPlane = 2000.0f;
    bool enableDetail = true;
    bool enableColorMap = true;
    bool enableLightMap = true;

    // The paint colour as r, g, b, a in 0..1, the colour box's form of
    // paintColour.
    float paintRgba[4] = {1.0f, 1.0f, 1.0f, 1.0f};

    // Brush limits.
    float toolMaxRadius = 100.0f;
    float terraformStrengthMultiplier = 100.0f;

    // The edit history of the open map; the application points it at each
    // new or loaded map's heightfield, which empties it.
    UndoStack undoStack;
    // Strokes on the open map, recorded in undoStack; pointed at each new
    // or loaded map with it.
    BrushController brushes;

    // What the cursor shows this frame: drawCursor's input.
    enum class CursorShape { None, Sphere, RampGuide, Circle };
    struct CursorView {
        CursorShape shape = CursorShape::None;
        Vec3 centre = {-1.0f, -1.0f, -1.0f}; // sphere, circle; ramp: its start
        Vec3 end = {-1.0f, -1.0f, -1.0f};    // ramp: the end under the cursor
        float radius = 0.0f;                 // circle, ramp cross lines
    };
    CursorView cursorView() const { return m_cursor; }

private:
    void runModeUpdate(InputState& input, const ToolFrame& frame, bool leftHeld);
    void updateTerraform(InputState& input, const ToolFrame& frame, bool leftHeld);
    void updateDetail(InputState& input, const ToolFrame& frame, bool leftHeld);
    void updateColour(InputState& input, const ToolFrame& frame, bool leftHeld);
    // Button up for whichever stroke is open (also with Alt held).
    void finishStroke(bool withRamp);
    // Opens a terraform stroke of tool unless one of it is open.
    void ensureTerraformStroke(TerraformTool tool);
    // Shift-drag: the brush grows as the mouse goes up.
    void adjustRadius(float& value, float dy, float lowest);
    void runPendingHistory();
    void storeTerraformWorking();
    void loadTerraformWorking();
    int detailSlotsShown() const;
    void updateCursorView(const InputState& input, const ToolFrame& frame);

    Camera& m_camera;
    Heightfield* m_field = nullptr;
    TextureLayers* m_layers = nullptr;
    // true: redo, false: undo, in the order asked.
    std::vector<bool> m_pendingHistory;
    bool m_lastCapsToggle = false;
    // The left button, Ctrl and Shift as the last update saw them.
    bool m_buttonHeld = false;
    bool m_ctrlHeld = false;
    bool m_shiftHeld = false;
    CursorView m_cursor;
};
