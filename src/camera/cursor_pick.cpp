#include "camera/cursor_pick.h"

#include <cmath>

#include "camera/camera.h"
#include "terrain/heightfield.h"
#include "terrain/terrain_ray.h"

namespace {

// The side faces of the block [0, n-1] x [min, max] x [0, n-1], in the
// order z = 0, x = 0, z = n-1, x = n-1: the first that the segment crosses
// ahead of its start, before its end and inside the face, and that lies
// under the ground there.
bool sideEntry(const Heightfield& field, Vec3 from, Vec3 to, Vec3& out)
{
    const float last = static_cast<float>(field.size() - 1);
    const float low = static_cast<float>(field.minHeight());
    const float high = static_cast<float>(field.maxHeight());
    const Vec3 d = to - from;
    struct Face {
        bool alongZ; // the face is a plane of constant z
        float value;
    };
    const Face faces[4] = {{true, 0.0f}, {false, 0.0f}, {true, last}, {false, last}};
    for (const Face& face : faces) {
        float start = face.alongZ ? from.z : from.x;
        float delta = face.alongZ ? d.z : d.x;
        if (delta == 0.0f) continue;
        float t = (face.value - start) / delta;
        if (!(t > 0.0f && t <= 1.0f)) continue;
        Vec3 p = from + d * t;
        float across = face.alongZ ? p.x : p.z;
        if (across < 0.0f || across > last || p.y < low || p.y > high) continue;
        if (field.GetHeight(p.x, p.z) >= p.y) {
            out = p;
            return true;
        }
        return false;
    }
    return false;
}

} // namespace

CursorPick PickUnderCursor(const Heightfield& field, const Camera& camera, float sx, float sy)
{
    CursorPick pick;
    if (field.empty()) return pick;
    const Vec3 from = camera.position + camera.NearPoint(sx, sy);
    const Vec3 to = camera.position + camera.FarPoint(sx, sy);
    TerrainRay ray(field);
    if (ray.SetSegment(from, to) && ray.Trace()) {
        pick.point = ray.hitPoint;
        pick.onTerrain = true;
        pick.surfaceHit = true;
        return pick;
    }
    const float last = static_cast<float>(field.size() - 1);
    const bool outside = from.x < 0.0f || from.x > last || from.z < 0.0f || from.z > last ||
                         from.y < static_cast<float>(field.minHeight()) ||
                         from.y > static_cast<float>(field.maxHeight());
    Vec3 entry;
    if (outside && to.y < from.y && sideEntry(field, from, to, entry)) {
        pick.point = entry;
        pick.onTerrain = true;
    }
    return pick;
}

Vec3 FocusPointFor(const CursorPick& pick, int mapSize)
{
    if (pick.surfaceHit) return pick.point;
    const float half = static_cast<float>(mapSize / 2);
    return {half, 0.0f, half};
}
