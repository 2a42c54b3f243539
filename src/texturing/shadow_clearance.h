// ShadowClearance: which shadow rays certainly meet no terrain, decided in
// constant time per ray, so that most rays need no walk at all.
//
// Two facts about a directional light bound where a ray can be stopped:
//
// - The exact cell test only meets a triangle that the segment points
//   into: one rising along the light at least as fast as the ray. A cell
//   whose two triangles both rise more slowly is never met by any ray.
// - With d the unit light direction (y up), u its horizontal part and
//   lambda = d.y / |u|^2, every ground point q gets G(q) = h(q) -
//   lambda (q . u). A ray that starts at p rises along d and stands above
//   ground point q on its path exactly when G(q) < K = p.y - lambda (p . u).
//   G is linear on each triangle, so its largest value over a cell is that
//   of one of the cell's corners.
//
// The ray walk crosses the grid band by band along the light's major axis;
// in band b it visits the cells the line minor = c + a * major passes,
// where a is the minor advance per major unit and c depends only on the
// start. Sheared by floor(a * b), those cells fall in a fixed window of
// columns around the start's c, so one table gives, for every start band
// and every c (to half a cell), the largest G of the cells that can be met
// over every band the walk can reach: a sliding maximum along the major
// axis of a sliding maximum across it. Cells that cannot be met count as
// minus infinity; ground behind the start, which rises toward the light
// under its own triangle, then rarely counts.
//
// When that maximum lies below K by a margin that covers every rounding of
// the walk and of the exact cell test, the walk would find no hit.
#pragma once

#include "shared/vec3.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

class Heightfield;

class ShadowClearance {
public:
    // Prepares the table for rays of length `distance` along `light` (not
    // necessarily unit) from starts with x0 <= x <= x1 and z0 <= z <= z1,
    // grid coordinates inside the map. False (and clear() always false)
    // when the light does not rise, a component of the segment is too small
    // to be told from zero, or the table would not fit the memory allowed.
    bool prepare(const Heightfield& field, Vec3 light, float distance, float x0, float z0, float x1, float z1);

    bool ready() const { return m_ready; }
    // Whether the segment from `start` (inside the prepared box) to `end`
    // (start + light * distance) certainly meets no terrain. Never true for
    // a start outside the box, nor for a segment that keeps less than
    // kKept of its length inside the map square: the walk takes the
    // direction of the part it keeps, which then strays too far.
    bool clear(Vec3 start, Vec3 end) const
    {
        if (!m_ready || !(start.x >= 0.0f && start.x <= m_side && start.z >= 0.0f && start.z <= m_side)) return false;
        if (!(end.x >= 0.0f && end.x <= m_side && end.z >= 0.0f && end.z <= m_side) && !keepsEnough(start, end))
            return false;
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

    // Table entries allowed (80 MB): half-cell columns where they fit,
    // whole cells beyond; past that (a diagonal light over a whole 4097 map
    // on one thread) every ray is walked.
    static constexpr int64_t kMaxEntries = int64_t(20) << 20;

    // clear() for whole rows of starts that share their columns, as a
    // lightmap's texel rows do: setColumns takes the starts' x (inside the
    // prepared box), then clearRow judges the segments from (xs[i], ys[i],
    // z) to that start + offset, with offset = light * distance as the
    // caller adds it, writing 1 (clear) or 0 into clear[i]. The same
    // answers as clear(), with the work that depends on one coordinate done
    // once.
    void setColumns(const float* xs, int count, Vec3 offset);
    void clearRow(float z, const float* ys, uint8_t* clear) const;

    // The least fraction of a segment inside the map square that clear()
    // judges.
    static constexpr float kKept = 0.25f;

private:
    bool keepsEnough(Vec3 start, Vec3 end) const
    {
        if (!std::isfinite(end.x) || !std::isfinite(end.z)) return false;
        float kept = 1.0f;
        if (end.x < 0.0f) kept = std::min(kept, start.x / (start.x - end.x));
        if (end.x > m_side) kept = std::min(kept, (m_side - start.x) / (end.x - start.x));
        if (end.z < 0.0f) kept = std::min(kept, start.z / (start.z - end.z));
        if (end.z > m_side) kept = std::min(kept, (m_side - start.z) / (end.z - start.z));
        return kept >= kKept;
    }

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

    // Per column of setColumns: x, the part of the column index and of K
    // that x gives, its band (major x) and whether x and its end's x lie
    // on the map square.
    struct Column {
        float x;
        bool inside;
        double index;
        double k;
        int64_t band;
    };
    std::vector<Column> m_rowColumns;
    Vec3 m_offset = {0.0f, 0.0f, 0.0f};
};
