/*
 * Drives terraform and paint strokes on the targeted map. Each begin sets m_stroke only when there
 * is a usable map, so later applies and ends on a refused stroke do nothing. Each apply records
 * undo through record, then hands the point to the terraform or paint routines. Each end finishes
 * the stroke and resets m_stroke. Terraform applications grow m_dirty and m_live through
 * markDirty. refreshLightmapLive relights m_live without shadows while within its time budget, and
 * endTerraform relights all of m_dirty with shadows. Observers hear each begin, apply and end
 * through note. The free functions give the per-frame amounts, the tool names and the colour
 * channels.
 */
#include "tools/brush_controller.h"

#include "shared/status_text.h"
#include "terrain/heightfield.h"
#include "texturing/texture_layers.h"
#include "tools/paint.h"
#include "tools/undo_stack.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Indexed by TerraformTool's value, so the order must match the enum; "point" sits at index
// kTerraformToolCount, one past the button tools.
const char* const kTerraformToolNames[kTerraformToolCount + 1] = {"raise", "lower", "level", "grab", "smooth",
                                                                  "erode", "push",  "ramp",  "point"};

namespace {

// An empty a gives b as it is, so the first rectangle added to a cleared m_dirty or m_live starts
// it rather than growing from a stale corner.
GridRect unite(const GridRect& a, const GridRect& b)
{
    if (a.empty()) return b;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

} // namespace

// Searches all nine names, "point" included; a null name matches nothing, and on false tool is
// left unchanged.
bool TerraformToolByName(const char* name, TerraformTool& tool)
{
    for (int i = 0; name && i <= kTerraformToolCount; ++i) {
        if (std::strcmp(name, kTerraformToolNames[i]) == 0) {
            tool = static_cast<TerraformTool>(i);
            return true;
        }
    }
    return false;
}

float PushAmount(const BrushSettings& brush)
{
    // For example strength 0.5 drags by 0.625, and even strength 0 still drags by 0.25.
    return brush.strength * 0.75f + 0.25f;
}

float TerraformFrameAmount(TerraformTool tool, const BrushSettings& brush, const BrushFrame& frame)
{
    // Example: dt 0.02, strength 0.5, scale 100 gives 0.02 x 0.25 x 100 = 0.5; Smooth would then
    // get 0.25.
    const float rate = frame.dt * brush.strength * brush.strength * frame.strengthScale;
    switch (tool) {
    case TerraformTool::Raise:
    case TerraformTool::Lower:
        return frame.ctrl ? -rate : rate;
    case TerraformTool::Level:
    case TerraformTool::Erode:
        return rate;
    case TerraformTool::Smooth:
        return rate * brush.strength;
    case TerraformTool::Grab:
        // The mouse moving up (dy negative) gives a positive amount: dy -10 at strength 0.5 raises
        // by 2.
        return -frame.dy * brush.strength * 0.4f;
    case TerraformTool::Push:
        return PushAmount(brush);
    case TerraformTool::Point:
        return -frame.dy * frame.dt;
    case TerraformTool::Ramp:
        // Ramp applies nothing per frame; its slope is laid once, by layRamp at endTerraform.
        break;
    }
    return 0.0f;
}

float PaintFrameAmount(PaintKind kind, float dt, float strength)
{
    // Only exactly full strength gives 1. Below it, dt is floored at 0.033: dt 0.01 at strength
    // 0.5 for colour gives 0.033 x 0.25 x 7 = 0.05775.
    if (strength == 1.0f) return 1.0f;
    const float factor = kind == PaintKind::Detail ? 8.0f : 7.0f;
    return std::max(dt, 0.033f) * strength * strength * factor;
}

void SplitColour(uint32_t argb, float rgba[4])
{
    // Each channel times 0.003921569, as the colour panel splits its colour.
    rgba[0] = static_cast<float>((argb >> 16) & 0xff) * 0.003921569f;
    rgba[1] = static_cast<float>((argb >> 8) & 0xff) * 0.003921569f;
    rgba[2] = static_cast<float>(argb & 0xff) * 0.003921569f;
    rgba[3] = static_cast<float>((argb >> 24) & 0xff) * 0.003921569f;
}

void SeedBrushRandomness()
{
    // The noise table is filled first because initNoise reseeds and draws from the C generator;
    // the srand(100) after it makes later rand calls independent of how many draws that took.
    initNoise(0);
    std::srand(100);
}

void BrushController::setTarget(Heightfield* field, TextureLayers* layers, UndoStack* history)
{
    m_field = field;
    // Layers are kept only with a field, so any code that finds m_layers set may also dereference
    // m_field.
    m_layers = field ? layers : nullptr;
    m_history = history;
    m_stroke = Stroke::None;
    ResetPush(m_push);
    // Pending relighting belongs to the old map, so both rectangles and the live timing are
    // dropped.
    m_dirty = {};
    m_live = {};
    m_liveSeconds = 0.0f;
}

void BrushController::record(const char* name, const GridRect& rect)
{
    // Without a history the stroke still changes the map; it just leaves no undo entry.
    if (!m_history) return;
    switch (m_stroke) {
    case Stroke::Terraform:
        // m_firstApplication true opens a new entry; false grows the stroke's current one.
        m_history->recordTerrain(name, rect, m_firstApplication);
        break;
    case Stroke::Detail:
        m_history->recordDetail(name, rect, m_firstApplication);
        break;
    case Stroke::Colour:
        m_history->recordColour(name, rect, m_firstApplication);
        break;
    case Stroke::None:
        break;
    }
}

const char* BrushController::strokeName() const
{
    switch (m_stroke) {
    case Stroke::Terraform:
        return kTerraformToolNames[static_cast<int>(m_tool)];
    case Stroke::Detail:
        return "paint detail";
    case Stroke::Colour:
        return "paint color";
    case Stroke::None:
        break;
    }
    // Only reached with no stroke, which note never reports.
    return "";
}

void BrushController::note(StrokeNote::Kind kind, Vec3 p, float amount) const
{
    // Silent when no stroke is active, so a begin refused for want of a map, and its applies and
    // end, produce no notes.
    if (!observer || m_stroke == Stroke::None) return;
    StrokeNote what;
    what.kind = kind;
    what.tool = strokeName();
    what.brush = &m_brush;
    what.p = p;
    what.amount = amount;
    what.slot = m_slot;
    what.argb = m_argb;
    what.textured = m_texture != nullptr;
    observer(what);
}

void BrushController::beginTerraform(TerraformTool tool, const BrushSettings& brush)
{
    // A missing or empty field leaves the stroke at None, so the applies and end that follow
    // return at once.
    m_stroke = m_field && !m_field->empty() ? Stroke::Terraform : Stroke::None;
    m_tool = tool;
    m_brush = brush;
    m_firstApplication = true;
    // -1 means "no point yet"; layRamp tests brushPoint.x against it.
    m_brushPoint = m_rampStart = {-1.0f, -1.0f, -1.0f};
    ResetPush(m_push);
    m_liveSeconds = 0.0f;
    note(StrokeNote::Begin);
}

void BrushController::applyTerraform(Vec3 p, float amount)
{
    if (m_stroke != Stroke::Terraform) return;
    note(StrokeNote::Apply, p, amount);
    Heightfield& field = *m_field;
    const int n = field.size();
    const float r = m_brush.radius;
    const float s = m_brush.softness;
    const char* name = kTerraformToolNames[static_cast<int>(m_tool)];
    // Clamped to vertex indices 0..n-1.
    const GridRect square = clampRect(brushRect(p, r), n - 1, 0);
    // Grab and Point keep working on the point where the stroke began.
    if (m_firstApplication || (m_tool != TerraformTool::Grab && m_tool != TerraformTool::Point)) m_brushPoint = p;
    GridRect changed = square;

    switch (m_tool) {
    case TerraformTool::Raise:
        record(name, square);
        Raise(field, m_brushPoint, r, s, amount);
        break;
    case TerraformTool::Lower:
        record(name, square);
        Raise(field, m_brushPoint, r, s, -amount);
        break;
    case TerraformTool::Level:
        record(name, square);
        Level(field, m_brushPoint, r, s, amount);
        break;
    case TerraformTool::Grab:
        // The point never moves for Grab, so the first application's record already covers the
        // ground every later one changes.
        if (m_firstApplication) record(name, square);
        Raise(field, m_brushPoint, r, s, amount);
        // The heights change around the stroke's first point, not under the current mouse
        // position.
        changed = clampRect(brushRect(m_brushPoint, r), n - 1, 0);
        break;
    case TerraformTool::Smooth:
        record(name, square);
        Smooth(field, m_brushPoint, r, s, amount);
        break;
    case TerraformTool::Erode:
        // Drops walk past the brush square; the record must hold all they touch.
        changed = ErodeChangeRect(p, r, n);
        record(name, changed);
        Erode(field, m_brushPoint, r, s, amount);
        break;
    case TerraformTool::Push:
        // Push's change rect comes from its captured state, and it is recorded before Push alters
        // the heights.
        changed = PushChangeRect(m_push, p, r, n);
        record(name, changed);
        Push(field, m_push, m_brushPoint, r, s, amount);
        break;
    case TerraformTool::Ramp:
        if (m_firstApplication) m_rampStart = p;
        break;
    case TerraformTool::Point:
        // Point moves one vertex; a radius-1 square around it covers what changes.
        changed = clampRect(brushRect(m_brushPoint, 1.0f), n - 1, 0);
        if (m_firstApplication) record(name, changed);
        Point(field, m_brushPoint, amount);
        break;
    }
    m_firstApplication = false;
    markDirty(changed);
}

void BrushController::markDirty(GridRect changed)
{
    if (!m_layers) return;
    // Widens the changed vertices to the lightmap texels they light and shade; both the full and
    // the live rectangles take that widened area.
    const GridRect affected = m_layers->lightmap.AffectedBy(changed);
    m_dirty = unite(m_dirty, affected);
    m_live = unite(m_live, affected);
}

void BrushController::refreshLightmap(bool withShadows, bool clear)
{
    if (m_dirty.empty() || !m_layers) return;
    m_layers->lightmap.UpdateRegion(m_dirty, withShadows);
    // A full relight covers whatever a live update would, so m_live is emptied even when clear
    // keeps m_dirty.
    m_live = {};
    if (clear) m_dirty = {};
}

void BrushController::refreshLightmapLive()
{
    // Ramp changes no heights until release, so there is nothing to relight live.
    if (m_stroke != Stroke::Terraform || m_tool == TerraformTool::Ramp) return;
    // The budget is checked against the previous update, so one update taking, say, 0.09 s against
    // 0.08 stops live relighting until the stroke ends.
    if (m_liveSeconds >= liveLightmapBudget || m_live.empty()) return;
    // Only what changed since the last live update: the rest of the
    // stroke's ground is lit as a live update leaves it already, so a long
    // stroke costs no more per frame than a short one. The release relights
    // all of it with shadows.
    m_layers->lightmap.UpdateRegion(m_live, false);
    m_live = {};
    // Holds only the last update's time, not a running sum.
    m_liveSeconds = m_layers->lightmap.lastUpdateSeconds;
}

void BrushController::layRamp()
{
    const int n = m_field->size();
    const bool moved =
        m_rampStart.x != m_brushPoint.x || m_rampStart.y != m_brushPoint.y || m_rampStart.z != m_brushPoint.z;
    // Nothing is laid unless at least one application set both ends and they differ exactly.
    if (m_firstApplication || !moved || m_brushPoint.x == -1.0f) return;
    const GridRect span = clampRect(spanRect(m_rampStart, m_brushPoint, m_brush.radius), n - 1, 0);
    // Set so that record opens a fresh history entry for the slope, as no application of this
    // stroke recorded anything.
    m_firstApplication = true;
    record("ramp", span);
    Ramp(*m_field, m_rampStart, m_brushPoint, m_brush.radius, m_brush.softness, m_brush.strength);
    // The slope runs the whole way between the ends, not only under the
    // brush squares the drag marked: all of it is relit.
    markDirty(clampRect(spanRect(m_rampStart, m_brushPoint, m_brush.radius + 1.0f), n - 1, 0));
}

void BrushController::endTerraform(bool withRamp)
{
    // Checked first so that an end without a matching begin changes nothing.
    if (m_stroke != Stroke::Terraform) return;
    if (m_tool == TerraformTool::Ramp && withRamp) layRamp();
    if (m_tool == TerraformTool::Push) ResetPush(m_push);
    refreshLightmap(true, true);
    m_liveSeconds = 0.0f;
    // Must come before m_stroke is reset, because note is silent once there is no stroke.
    note(StrokeNote::End);
    m_stroke = Stroke::None;
}

void BrushController::beginDetail(int slot, const BrushSettings& brush)
{
    const bool usable = m_layers && slot >= 0 && slot < m_layers->detailCount;
    // m_field is dereferenced only when m_layers is set, which setTarget allows only with a field.
    m_stroke = usable && !m_field->empty() ? Stroke::Detail : Stroke::None;
    m_slot = slot;
    m_brush = brush;
    m_firstApplication = true;
    note(StrokeNote::Begin);
}

void BrushController::beginColour(uint32_t argb, const BrushSettings& brush, const Image* texture)
{
    m_stroke = m_layers && !m_field->empty() ? Stroke::Colour : Stroke::None;
    m_argb = argb;
    SplitColour(argb, m_colour);
    m_texture = texture;
    m_brush = brush;
    m_firstApplication = true;
    note(StrokeNote::Begin);
}

void BrushController::applyPaint(Vec3 p, float amount)
{
    if (m_stroke != Stroke::Detail && m_stroke != Stroke::Colour) return;
    note(StrokeNote::Apply, p, amount);
    const int n = m_field->size();
    int checked = 0;
    for (bool button : m_brush.slopeButtons)
        checked += button ? 1 : 0;
    // All four slope buttons allow every slope, as none do.
    m_brush.slopeEnabled = checked > 0 && checked < 4;
    m_brushPoint = p;

    if (m_stroke == Stroke::Detail) {
        char name[32];
        // Slots are shown from 1: slot 2 records as "paint detail 3".
        std::snprintf(name, sizeof name, "paint detail %d", m_slot + 1);
        record(name, clampRect(brushRect(p, m_brush.radius), n, 0));
        // Eight details are held in two four-weight masks; otherwise one mask serves slots 0..3.
        if (m_layers->detailCount == 8)
            PaintDetail8(*m_layers, *m_field, m_slot, p, amount, 1.0f, m_brush);
        else
            PaintDetail4(*m_layers, *m_field, m_slot, p, amount, 1.0f, m_brush);
    } else {
        // The colour record reaches half a cell further than the brush radius.
        record("paint color", clampRect(brushRect(p, m_brush.radius + 0.5f), n, 0));
        if (m_texture)
            PaintTexture(*m_layers, *m_field, *m_texture, m_colour, p, amount, m_brush);
        else
            PaintColour(*m_layers, *m_field, m_colour, p, amount, m_brush);
    }
    m_firstApplication = false;
}

void BrushController::endPaint()
{
    // The detail brush's scale is the slot's tiling.
    if (m_stroke == Stroke::Detail && m_brush.scale > 0.0f && std::isfinite(m_brush.scale))
        m_layers->detailScales[m_slot] = m_brush.scale;
    note(StrokeNote::End);
    m_stroke = Stroke::None;
    // The picture is not owned, so the pointer is dropped rather than kept past the stroke.
    m_texture = nullptr;
}

void BrushController::generateEntireLightmap(bool withShadows)
{
    if (!m_layers || m_field->empty()) return;
    SystemSetStatusText("generating lightmap");
    m_layers->lightmap.GenerateAll(withShadows);
    // The whole map is now current, so no marked ground remains to relight.
    m_dirty = {};
    m_live = {};
    // The text of the work must not stay once it is over.
    SystemSetStatusText("Lightmap generated");
}
