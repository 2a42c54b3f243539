// ShadowClearance: which shadow rays certainly meet no terrain past their
// first few cells, decided in constant time per ray.
//
// The light is directional. With d the unit light direction (y up), u its
// horizontal part and lambda = d.y / |u|^2, every ground point q gets the
// value G(q) = h(q) - lambda (q . u). A ray that starts at p (height p.y)
// and rises along d stands above ground point q on its path exactly when
// G(q) < K = p.y - lambda (p . u): the ray's height over q and the ground's
// height differ by K - G(q). G is linear on each triangle, so its largest
// value over a cell is that of one of the cell's corners.
//
// The ray walk crosses the grid band by band along the light's major axis;
// in band j it visits cells within a few cells sideways of the line
// minor = c + a * major, where a is the minor advance per major unit and c
// depends only on the ray's start. Sheared by floor(a * band), those cells
// fall in a fixed window of columns around floor(c), so one table gives, for
// every start band and every floor(c), the largest cell G over all bands
// from nearBands() to the farthest the walk can reach: a sliding maximum
// along the major axis of a sliding maximum across it.
//
// When that maximum lies below K by a margin that covers every rounding of
// the walk and of the exact cell test, no cell in those bands can be hit,
// and only the first nearBands() bands need the walk. The bands nearest
// the start are left to the walk because they hold ground behind the start,
// where G is larger than K on all but the steepest ground.
#pragma once

#include "shared/vec3.h"

#include <cmath>
#include <cstdint>
#include <vector>

class Heightfield;

class ShadowClearance {
public:
    // Prepares the table for rays of length `distance` along `light` (not
    // necessarily unit) from starts with x0 <= x <= x1 and z0 <= z <= z1,
    // grid coordinates inside the map. False (and clear() always false)
    // when the light does not rise, the walk is too short to gain from it,
    // or the table would not fit the memory allowed.
    bool prepare(const Heightfield& field, Vec3 light, float distance, float x0, float z0, float x1, float z1);

    bool ready() const { return m_ready; }
    // Whether the segment from `start` (inside the prepared box) to `end`
    // (start + light * distance) certainly meets no terrain. Never true for
    // a start outside the box or an end outside the map square, whose walk
    // takes a clipped direction.
    bool clear(Vec3 start, Vec3 end) const
    {
        if (!m_ready || !(end.x >= 0.0f && end.x <= m_side && end.z >= 0.0f && end.z <= m_side)) return false;
        const double major = m_majorZ ? start.z : start.x;
        const double minor = m_majorZ ? start.x : start.z;
        const int64_t band = Floor(major) - m_firstBand;
        const int64_t column = Floor((minor - m_a * major) * m_parts) - m_firstColumn;
        if (static_cast<uint64_t>(band) >= static_cast<uint64_t>(m_bands) ||
            static_cast<uint64_t>(column) >= static_cast<uint64_t>(m_columns))
            return false;
        const double k = static_cast<double>(start.y) - m_lambda * (m_ux * start.x + m_uz * start.z);
        return static_cast<double>(
                   m_table[static_cast<size_t>(band) * static_cast<size_t>(m_columns) + static_cast<size_t>(column)]) <
               k - m_margin;
    }

    // Table entries above which prepare gives up (160 MB).
    static constexpr int64_t kMaxEntries = int64_t(40) << 20;

private:
    // floor for values well inside the int64 range, without a library call.
    static int64_t Floor(double x)
    {
        const int64_t t = static_cast<int64_t>(x);
        return t - (static_cast<double>(t) > x ? 1 : 0);
    }

    bool m_ready = false;
    bool m_majorZ = false;
    float m_side = 0.0f;   // the map square
    double m_a = 0.0;      // minor advance per major unit
    double m_parts = 1.0;  // columns per cell
    double m_lambda = 0.0; // d.y / |u|^2
    double m_ux = 0.0, m_uz = 0.0;
    double m_margin = 0.0;
    int64_t m_firstBand = 0, m_bands = 0;
    int64_t m_firstColumn = 0, m_columns = 0;
    std::vector<float> m_table; // rows of start bands, columns floor(c)
};
