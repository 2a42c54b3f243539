// The visible area: where the view volume meets the slab of the map's
// heights, seen from above, and the cells of every row it covers.
#include "terrain/heightfield.h"
#include "terrain/lod/terrain_lod.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kSame = 0.001f;

float cross(Vec3 o, Vec3 a, Vec3 b)
{
    float c = (a.x - o.x) * (b.z - o.z) - (a.z - o.z) * (b.x - o.x);
    return std::fabs(c) < 0.00001f ? 0.0f : c;
}

// Counter-clockwise hull in the xz-plane (as seen with z down the screen:
// increasing angle from the point of least z); collinear points dropped.
void convexHull(std::vector<Vec3>& points, std::vector<Vec3>& hull)
{
    std::sort(points.begin(), points.end(), [](Vec3 a, Vec3 b) { return a.z < b.z || (a.z == b.z && a.x < b.x); });
    hull.resize(points.size() * 2);
    size_t k = 0;
    for (Vec3 p : points) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0.0f)
            --k;
        hull[k++] = p;
    }
    for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        Vec3 p = points[i];
        while (k >= lower && cross(hull[k - 2], hull[k - 1], p) <= 0.0f)
            --k;
        hull[k++] = p;
    }
    hull.resize(k > 1 ? k - 1 : k);
    points.swap(hull);
}

bool finite(Vec3 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

void TerrainLod::UpdateVisibleArea(const LodView& view)
{
    m_lodVertices.clear();
    m_drawRanges.clear();
    m_lodCamera = view.eye;
    makeFootprint(view);
    scanRows();
    if (lodEnabled)
        BuildLod();
    else
        RestoreMorphedHeights(); // full resolution draws the vertex grid itself
}

// Points where the segment from -> to crosses the planes y = minHeight and
// y = maxHeight, past its start.
void TerrainLod::addSlabCrossings(Vec3 from, Vec3 to, bool requireForward)
{
    const float planes[2] = {static_cast<float>(m_field.minHeight()), static_cast<float>(m_field.maxHeight())};
    const float dy = to.y - from.y;
    if (dy == 0.0f) return;
    for (float plane : planes) {
        float t = (plane - from.y) / dy;
        if (!(t > 0.0f && t <= 1.0f)) continue;
        Vec3 p = from + (to - from) * t;
        if (!finite(p) || (requireForward && p == from)) continue;
        m_footprint.push_back(p);
    }
}

void TerrainLod::makeFootprint(const LodView& view)
{
    m_footprint.clear();
    m_footprintValid = false;
    bool usable = finite(view.eye);
    for (Vec3 corner : view.farCorners)
        usable = usable && finite(corner);
    if (!usable || m_n == 0) return;

    const float low = static_cast<float>(m_field.minHeight()) - 0.001f;
    const float high = static_cast<float>(m_field.maxHeight()) + 0.001f;
    // Far-rectangle neighbours of each corner (top left, top right,
    // bottom left, bottom right).
    static constexpr int kNeighbours[4][2] = {{1, 2}, {0, 3}, {0, 3}, {1, 2}};
    m_footprint.push_back(view.eye);
    for (int i = 0; i < 4; ++i) {
        Vec3 far = view.farCorners[i];
        if (far.y >= low && far.y <= high) m_footprint.push_back(far);
        addSlabCrossings(view.eye, far, true);
        for (int neighbour : kNeighbours[i])
            addSlabCrossings(far, view.farCorners[neighbour], true);
    }

    // A ground-plane polygon without near-duplicates.
    std::vector<Vec3>& unique = m_scratch;
    unique.clear();
    for (Vec3 p : m_footprint) {
        p.y = 0.0f;
        if (std::fabs(p.x) < kSame) p.x = 0.0f;
        if (std::fabs(p.z) < kSame) p.z = 0.0f;
        bool seen = std::any_of(unique.begin(), unique.end(),
                                [p](Vec3 q) { return std::fabs(p.x - q.x) < kSame && std::fabs(p.z - q.z) < kSame; });
        if (!seen) unique.push_back(p);
    }
    m_footprint.swap(unique);
    if (m_footprint.size() >= 3) convexHull(m_footprint, m_scratch);
    m_footprintValid = m_footprint.size() >= 3;
}

// For every cell row z .. z + 1 the polygon meets: the cells from the
// polygon's least to its greatest x within that strip, so every cell the
// polygon touches is covered. Rows and columns outside the map are clipped
// away before anything indexes the spans.
void TerrainLod::scanRows()
{
    m_firstVisibleRow = 0;
    m_lastVisibleRow = -1;
    if (!m_footprintValid) return;

    float minZ = m_footprint[0].z;
    float maxZ = m_footprint[0].z;
    for (Vec3 p : m_footprint) {
        minZ = std::min(minZ, p.z);
        maxZ = std::max(maxZ, p.z);
    }
    const float lastCell = static_cast<float>(m_len - 1);
    if (maxZ < 0.0f || minZ > static_cast<float>(m_len) || !(maxZ >= minZ)) return;
    const int first = static_cast<int>(std::floor(std::max(minZ, 0.0f)));
    const int last = static_cast<int>(std::floor(std::min(maxZ, lastCell)));

    const size_t count = m_footprint.size();
    int written = 0;
    for (int row = first; row <= last; ++row) {
        const float z0 = static_cast<float>(row);
        const float z1 = z0 + 1.0f;
        float lo = INFINITY;
        float hi = -INFINITY;
        for (size_t i = 0; i < count; ++i) {
            Vec3 a = m_footprint[i];
            Vec3 b = m_footprint[(i + 1) % count];
            if (a.z >= z0 && a.z <= z1) {
                lo = std::min(lo, a.x);
                hi = std::max(hi, a.x);
            }
            if (a.z == b.z) continue;
            for (float z : {z0, z1}) {
                if ((z - a.z) * (z - b.z) > 0.0f) continue;
                float x = a.x + (b.x - a.x) * ((z - a.z) / (b.z - a.z));
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
        }
        RowSpan span = {m_len, -1};
        if (lo <= hi && hi >= 0.0f && lo < static_cast<float>(m_len)) {
            span.left = static_cast<int>(std::floor(std::max(lo, 0.0f)));
            span.right = static_cast<int>(std::floor(std::min(hi, lastCell)));
        }
        m_rowSpans[static_cast<size_t>(row)] = span;
        if (written == 0) m_firstVisibleRow = row;
        m_lastVisibleRow = row;
        ++written;
    }
}
