// Terrain ray queries: the first point where a segment meets the surface.
//
// Picking under the mouse, the camera's focus, the lightmap's shadow rays
// and the lens flare's sun test all walk the heightfield's cells along the
// segment's ground projection. A cell whose maximum byte lies clearly below
// the segment is rejected at once; the others are intersected exactly
// (Heightfield::IntersectCell). Triangles are one-sided: a segment that
// meets the surface from below passes through.
//
// TerrainRay is the reusable query object (one per map document): set a
// segment, then FirstHit (stop at the first hit) or Trace (the same walk,
// calling a visitor for each cell and honouring `abort`). PickTerrain is the
// one-call status-bar pick between a near and a far point.
#pragma once

#include "shared/vec3.h"
#include "terrain/heightfield.h"

#include <cmath>

class TerrainRay {
public:
    // Called by Trace for every cell of the grid the walk passes, before the
    // cell is tested; setting ray.abort stops the walk.
    using CellVisitor = void (*)(TerrainRay& ray, int cx, int cz, void* context);

    explicit TerrainRay(const Heightfield& field) : m_field(&field) {}

    // Resets the query and clips the segment to the map square [0, n] on x
    // and z, moving each end along the segment. False for a zero-length or
    // non-finite segment. A segment that misses the map square is accepted
    // but leaves `valid` false, so the walks find nothing.
    bool SetSegment(Vec3 segmentStart, Vec3 segmentEnd);
    // SetSegment for the many segments that lie wholly inside the map
    // square, without the clipping; the same state, float for float.
    // Others go through SetSegment.
    bool SetSegmentInside(Vec3 segmentStart, Vec3 segmentEnd);
    // Walks from start toward end and stops at the first hit (hitPoint).
    // The walks use the segment as SetSegment left it.
    bool FirstHit();
    // The same walk with the visitor and abort; returns hit.
    bool Trace();

    bool hit = false;
    bool abort = false;
    Vec3 direction = {0.0f, 0.0f, 0.0f}; // unit direction of the clipped segment
    Vec3 start = {0.0f, 0.0f, 0.0f};
    Vec3 end = {0.0f, 0.0f, 0.0f};
    Vec3 hitPoint = {-1.0f, -1.0f, -1.0f}; // (-1, -1, -1) without a hit
    CellVisitor visitor = nullptr;
    void* visitorContext = nullptr;
    int lastCell = 0; // cells squared minus one
    bool valid = false;

private:
    bool walk(bool tracing);

    const Heightfield* m_field;
    float m_length = 0.0f; // of the clipped segment, with the walk's allowance
    int m_steps = 0;       // major cell boundaries the clipped segment crosses
};

inline bool TerrainRay::SetSegmentInside(Vec3 segmentStart, Vec3 segmentEnd)
{
    if (m_field->empty()) return SetSegment(segmentStart, segmentEnd);
    const float n = static_cast<float>(m_field->size());
    // Every comparison fails for NaN, which goes the long way.
    const bool inside = segmentStart.x >= 0.0f && segmentStart.x <= n && segmentStart.z >= 0.0f &&
                        segmentStart.z <= n && segmentEnd.x >= 0.0f && segmentEnd.x <= n && segmentEnd.z >= 0.0f &&
                        segmentEnd.z <= n && std::isfinite(segmentStart.y) && std::isfinite(segmentEnd.y);
    if (!inside) return SetSegment(segmentStart, segmentEnd);
    const Vec3 delta = segmentEnd - segmentStart;
    const float deltaLength = Length(delta);
    if (!(deltaLength > 0.0f) || !std::isfinite(deltaLength)) return SetSegment(segmentStart, segmentEnd);
    Vec3 d = delta * (1.0f / deltaLength);
    if (d.x == 0.0f) d.x = 0.001f;
    if (d.y == 0.0f) d.y = 0.001f;
    if (d.z == 0.0f) d.z = 0.001f;
    if (!(Dot(delta, d) > 0.0f)) return SetSegment(segmentStart, segmentEnd);
    hit = false;
    abort = false;
    hitPoint = {-1.0f, -1.0f, -1.0f};
    lastCell = m_field->cells() * m_field->cells() - 1;
    start = segmentStart;
    end = segmentEnd;
    direction = d;
    m_length = deltaLength + 1e-3f;
    const bool majorZ = std::fabs(d.z) > std::fabs(d.x);
    const float a = majorZ ? segmentStart.z : segmentStart.x, b = majorZ ? segmentEnd.z : segmentEnd.x;
    // Both lie in [0, n], where truncation is floor.
    const int fa = static_cast<int>(a), fb = static_cast<int>(b);
    m_steps = fb > fa ? fb - fa : fa - fb;
    valid = true;
    return true;
}

// The terrain point between nearPoint and farPoint (the camera's near and
// far points under the cursor), or (0, 0, 0) when there is no map or the
// segment meets no terrain.
Vec3 PickTerrain(const Heightfield* field, Vec3 nearPoint, Vec3 farPoint);
