// BrushController: brush strokes on a map's terrain and texture layers.
//
// A stroke is begin, any number of applications at a picked point, end.
// The mouse (one application per frame while the button is held), the
// batch commands (one per repetition) and plug-ins all drive strokes
// through this class, so every one of them records the same undo entries,
// derives the same slope bands and colours and relights the same ground.
//
// Callers keep these rules:
//   - setTarget before the first stroke and whenever the map is replaced;
//     the heightfield, layers and history must outlive the strokes.
//   - One stroke at a time: a begin ends nothing; call end first.
//   - Points are in grid units (x column, z row, y height); the terrain
//     height at the point is the caller's (Level levels toward p.y).
//   - Whoever drives a stroke marks the map modified; this class only
//     changes it.
//   - The amount of an application is what the tool's algorithm takes;
//     TerraformFrameAmount and PaintFrameAmount give the editor's
//     per-frame amounts.
#pragma once

#include "shared/grid_rect.h"
#include "shared/vec3.h"
#include "tools/brush.h"
#include "tools/terraform.h"

#include <cstdint>
#include <functional>

class Heightfield;
class Image;
class TextureLayers;
class UndoStack;

enum class TerraformTool { Raise = 0, Lower, Level, Grab, Smooth, Erode, Push, Ramp, Point };

// Tools with a button; Point, the single-vertex drag, comes after them.
constexpr int kTerraformToolCount = 8;

// Lower-case tool names as used in settings keys, undo entries and on the
// command line: "raise" .. "ramp", then "point".
extern const char* const kTerraformToolNames[kTerraformToolCount + 1];
// False for a name that is none of them.
bool TerraformToolByName(const char* name, TerraformTool& tool);

// What one mouse frame brings to a terraform application.
struct BrushFrame {
    float dt = 0.0f;              // frame time, seconds
    float dy = 0.0f;              // vertical mouse motion, pixels, down positive
    bool ctrl = false;            // Ctrl held: Raise lowers, Lower raises
    float strengthScale = 100.0f; // the "terraformStrengthMultiplier" setting
};

// The amount one frame applies with tool: rate = dt x strength² x scale
// for Raise, Lower, Level and Erode (negated with Ctrl for the first two),
// rate x strength for Smooth, -dy x strength x 0.4 for Grab, -dy x dt for
// Point, and PushAmount for Push. Ramp has none.
float TerraformFrameAmount(TerraformTool tool, const BrushSettings& brush, const BrushFrame& frame);
// Push drags by 0.75 x strength + 0.25, whatever the frame.
float PushAmount(const BrushSettings& brush);

// A paint application's amount for a frame of dt seconds:
// max(dt, 0.033) x strength² x 8 (detail) or x 7 (colour), and exactly 1 at
// full strength.
enum class PaintKind { Detail, Colour };
float PaintFrameAmount(PaintKind kind, float dt, float strength);

// 0xAARRGGBB as r, g, b, a in 0..1.
void SplitColour(uint32_t argb, float rgba[4]);

// The editor's start-up seeding: the paint noise table as filled when the
// timer reads 0 seconds, then the C generator (Erode, paint noise) at 100.
// Runs that seed this way replay strokes identically.
void SeedBrushRandomness();

// What a stroke did, as observers see it (a journal of strokes).
struct StrokeNote {
    enum Kind { Begin, Apply, End };
    Kind kind = Begin;
    const char* tool = ""; // "raise" .. "point", "paint detail", "paint color"
    const BrushSettings* brush = nullptr;
    Vec3 p = {-1.0f, -1.0f, -1.0f}; // Apply: the point handed in
    float amount = 0.0f;            // Apply: the amount handed in
    int slot = 0;                   // paint detail: the slot, 0..7
    uint32_t argb = 0;              // paint color: the colour, 0xAARRGGBB
    bool textured = false;          // paint color: times a picture
};

class BrushController {
public:
    BrushController() = default;
    BrushController(const BrushController&) = delete;
    BrushController& operator=(const BrushController&) = delete;

    // The map strokes change, and the history that records them (nullptr:
    // none is kept). A stroke in progress is dropped unfinished.
    void setTarget(Heightfield* field, TextureLayers* layers, UndoStack* history);

    // ---- Terraform strokes ----
    void beginTerraform(TerraformTool tool, const BrushSettings& brush);
    // Records the change (the stroke's first application opens a history
    // entry, later ones grow it), applies the tool and marks the changed
    // ground and its shadow reach for relighting. Ramp only notes the
    // point: the first is where the slope starts, the last where it ends.
    // Grab keeps working where the stroke began.
    void applyTerraform(Vec3 p, float amount);
    // The live lightmap while the button is held: relights the marked
    // ground without shadows, until one such update takes 0.08 s or more.
    void refreshLightmapLive();
    // Button up: Ramp lays its slope (when the two ends differ and
    // withRamp), Push forgets what it captured, and the marked ground is
    // relit with shadows.
    void endTerraform(bool withRamp = true);

    // ---- Paint strokes ----
    // slot 0..7: the detail texture to paint; brush.scale becomes the
    // slot's tiling when the stroke ends.
    void beginDetail(int slot, const BrushSettings& brush);
    // texture (not owned, may be nullptr): paint the colour times this
    // picture instead of the plain colour.
    void beginColour(uint32_t argb, const BrushSettings& brush, const Image* texture);
    // Records and paints one application; slope bands come from the four
    // slope buttons (all four or none mean no restriction).
    void applyPaint(Vec3 p, float amount);
    void endPaint();

    // "Generate Entire Lightmap": the whole map, with shadows unless told
    // otherwise; the marked ground is then up to date.
    void generateEntireLightmap(bool withShadows = true);

    // Marks the heights in `changed` (vertices, inclusive) as changed:
    // the texels they light and shade join the dirty rectangle.
    void markDirty(GridRect changed);
    // Relights the dirty rectangle (nothing when it is empty); clear
    // forgets it afterwards.
    void refreshLightmap(bool withShadows, bool clear);

    // The working record of the stroke: the mouse may change its radius
    // between applications.
    BrushSettings& brush() { return m_brush; }
    bool strokeActive() const { return m_stroke != Stroke::None; }
    bool terraformStrokeActive() const { return m_stroke == Stroke::Terraform; }
    TerraformTool strokeTool() const { return m_tool; }
    // True until the stroke's first application.
    bool strokeUnapplied() const { return m_firstApplication; }
    // Where the stroke's last application (Grab and Point: its first) and
    // its first application (Ramp) were; x = -1 when none.
    Vec3 brushPoint() const { return m_brushPoint; }
    Vec3 rampStart() const { return m_rampStart; }
    // Ground changed since the lightmap was last brought up to date.
    const GridRect& dirtyRect() const { return m_dirty; }
    // Duration of the stroke's last live relighting, seconds.
    float liveLightmapSeconds() const { return m_liveSeconds; }
    // Live relighting stops for the rest of a stroke once one update takes
    // this long: the brush must keep up with the mouse.
    float liveLightmapBudget = 0.08f;
    // Told of every begin, application and end of a stroke that acts on a
    // map; empty for none.
    std::function<void(const StrokeNote&)> observer;

private:
    enum class Stroke { None, Terraform, Detail, Colour };
    void record(const char* name, const GridRect& rect);
    void layRamp();
    void note(StrokeNote::Kind kind, Vec3 p = {-1.0f, -1.0f, -1.0f}, float amount = 0.0f) const;
    const char* strokeName() const;

    Heightfield* m_field = nullptr;
    TextureLayers* m_layers = nullptr;
    UndoStack* m_history = nullptr;

    Stroke m_stroke = Stroke::None;
    TerraformTool m_tool = TerraformTool::Raise;
    BrushSettings m_brush;
    bool m_firstApplication = true;
    Vec3 m_brushPoint = {-1.0f, -1.0f, -1.0f};
    Vec3 m_rampStart = {-1.0f, -1.0f, -1.0f};
    PushState m_push;
    GridRect m_dirty;
    // The part of m_dirty changed since the last live relighting.
    GridRect m_live;
    float m_liveSeconds = 0.0f;

    int m_slot = 0;
    uint32_t m_argb = 0;
    float m_colour[4] = {};
    const Image* m_texture = nullptr;
};
