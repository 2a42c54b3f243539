#include "texturing/shadow_clearance.h"

#include "terrain/heightfield.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float kNone = -std::numeric_limits<float>::infinity();

// The walk's own direction rule: a zero component gets a tiny slant.
Vec3 Slanted(Vec3 d)
{
    if (d.x == 0.0f) d.x = 0.001f;
    if (d.y == 0.0f) d.y = 0.001f;
    if (d.z == 0.0f) d.z = 0.001f;
    return d;
}

// out[i] = max(in[i .. i + width - 1]) for i < count; `in` holds
// count + width - 1 values, scratch as many.
void SlidingMax(const float* in, int count, int width, float* out, float* scratch)
{
    const int total = count + width - 1;
    std::copy(in, in + total, scratch);
    int covered = 1;
    while (covered * 2 <= width) {
        for (int i = 0; i + covered < total; ++i)
            scratch[i] = std::max(scratch[i], scratch[i + covered]);
        covered *= 2;
    }
    const int rest = width - covered;
    for (int i = 0; i < count; ++i)
        out[i] = std::max(scratch[i], scratch[i + rest]);
}

int64_t FloorDiv(int64_t a, int64_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

bool ShadowClearance::prepare(const Heightfield& field, Vec3 light, float distance, float x0, float z0, float x1,
                              float z1)
{
    m_ready = false;
    m_table.clear();
    const int n = field.size();
    const float* heights = field.heights();
    if (n < 2 || !heights || !(distance > 0.0f) || !std::isfinite(distance)) return false;
    if (!(x0 >= 0.0f && z0 >= 0.0f && x1 >= x0 && z1 >= z0 && x1 <= float(n) && z1 <= float(n))) return false;
    // The direction as the segment set-up makes it from start and end.
    const Vec3 delta = light * distance;
    const float length = Length(delta);
    if (!(length > 0.0f) || !std::isfinite(length)) return false;
    // A component too small to move a segment's end off its start is zero
    // for some segments and not for others; the walks' directions then
    // differ by the slant of a zero component.
    const float smallest = 16.0f * static_cast<float>(n) / (1 << 23);
    for (float component : {delta.x, delta.y, delta.z})
        if (component != 0.0f && std::fabs(component) < smallest) return false;
    const Vec3 d = Slanted(delta * (1.0f / length));
    if (!(d.y > 0.0f) || !std::isfinite(d.x) || !std::isfinite(d.z)) return false;

    m_side = static_cast<float>(n);
    m_majorZ = std::fabs(d.z) > std::fabs(d.x);
    const double dMajor = m_majorZ ? d.z : d.x, dMinor = m_majorZ ? d.x : d.z;
    const int sign = dMajor > 0.0 ? 1 : -1;
    m_a = dMinor / dMajor;
    m_ux = d.x;
    m_uz = d.z;
    const double horizontal = double(d.x) * d.x + double(d.z) * d.z;
    m_lambda = d.y / horizontal;
    const double rise = d.y / std::sqrt(horizontal); // height per horizontal unit

    // The farthest band a walk reaches: |floor(end) - floor(start)| along
    // the major axis, with room for the rounding of the end.
    const double majorReach = std::fabs(static_cast<double>(m_majorZ ? delta.z : delta.x));
    const int64_t farBand = static_cast<int64_t>(majorReach * (1.0 + 1e-5) + 1e-3) + 2;
    // The direction a segment's walk takes differs from d by the rounding
    // of its end (a few units in the last place of a coordinate over the
    // segment's length).
    const double turn = 4.0 * static_cast<double>(n) / (1 << 23) / static_cast<double>(length) + 1e-6;

    const double majorLo = m_majorZ ? z0 : x0, majorHi = m_majorZ ? z1 : x1;
    const double minorLo = m_majorZ ? x0 : z0, minorHi = m_majorZ ? x1 : z1;
    m_firstBand = static_cast<int64_t>(std::floor(majorLo));
    m_bands = static_cast<int64_t>(std::floor(majorHi)) - m_firstBand + 1;
    const double c[4] = {minorLo - m_a * majorLo, minorLo - m_a * majorHi, minorHi - m_a * majorLo,
                         minorHi - m_a * majorHi};
    const double cLo = *std::min_element(c, c + 4), cHi = *std::max_element(c, c + 4);
    const int64_t window = farBand + 1; // bands 0 .. farBand
    const int64_t rows = m_bands + window - 1;
    // Columns are halves of a cell where the memory allows, as a start's
    // line then passes through fewer cells beside it than a whole cell's
    // starts do (quarters gain no more than they cost to build).
    int perCell = 2;
    for (;; perCell /= 2) {
        m_firstColumn = static_cast<int64_t>(std::floor(cLo * perCell)) - 1;
        m_columns = static_cast<int64_t>(std::floor(cHi * perCell)) + 1 - m_firstColumn + 1;
        if (rows * m_columns <= kMaxEntries) break;
        if (perCell == 1) return false;
    }
    m_parts = perCell;
    // Row r holds the cells of major index firstRow + r.
    const int64_t firstRow = sign > 0 ? m_firstBand : m_firstBand - farBand;

    // A start whose c lies in column p (c in [p, p + 1) / Q) has its line
    // within [p + s - A, p + s + B] / Q in a band b, s = floor(Q a b): the
    // fractions of c and of Q a b add up to less than 2, the band adds
    // Q |a| on the side a points to, and epsilon covers the walk's rounding
    // of its minor position and of its direction.
    const double epsilon = 1e-3 + 16.0 * static_cast<double>(n) / (1 << 23);
    const int64_t behind = static_cast<int64_t>(std::ceil(perCell * (std::max(0.0, -m_a) + epsilon)));
    const int64_t ahead = static_cast<int64_t>(std::floor(2.0 + perCell * (std::max(0.0, m_a) + epsilon)));
    const int width = static_cast<int>(behind + ahead + 1);

    const int cells = n - 1;
    const size_t columns = static_cast<size_t>(m_columns);
    m_table.assign(static_cast<size_t>(rows) * columns, kNone);
    std::vector<float> line0, line1, height0, height1;
    std::vector<float> spread(columns + static_cast<size_t>(width)), scratch(columns + static_cast<size_t>(width));
    std::vector<float> cellG;
    double heightLo = std::numeric_limits<double>::infinity(), heightHi = -heightLo, largestG = 0.0;
    float steepest = 0.0f; // the largest height difference within a cell
    for (int64_t r = 0; r < rows; ++r) {
        const int64_t band = firstRow + r;
        if (band < 0 || band >= cells) continue;
        const int64_t shift = static_cast<int64_t>(std::floor(perCell * m_a * static_cast<double>(band)));
        // Part columns t0 .. t0 + columns + width - 2 feed this row.
        const int64_t t0 = m_firstColumn + shift - behind;
        const int64_t t1 = t0 + static_cast<int64_t>(columns) + width - 2;
        const int64_t first = FloorDiv(t0, perCell), last = FloorDiv(t1, perCell);
        const int64_t lo = std::max<int64_t>(first, 0), hi = std::min<int64_t>(last, cells - 1);
        if (lo > hi) continue;
        // G of the vertices lo .. hi + 1 on the two major lines of the band.
        const size_t count = static_cast<size_t>(hi - lo + 2);
        line0.resize(count);
        line1.resize(count);
        height0.resize(count);
        height1.resize(count);
        for (int side = 0; side < 2; ++side) {
            float* line = side == 0 ? line0.data() : line1.data();
            float* height = side == 0 ? height0.data() : height1.data();
            const int64_t major = band + side;
            const double base = m_lambda * (m_majorZ ? m_uz : m_ux) * static_cast<double>(major);
            const double step = m_lambda * (m_majorZ ? m_ux : m_uz);
            const size_t stride = m_majorZ ? 1 : static_cast<size_t>(n);
            const float* h =
                heights + (m_majorZ ? static_cast<size_t>(major) * static_cast<size_t>(n) + static_cast<size_t>(lo)
                                    : static_cast<size_t>(lo) * static_cast<size_t>(n) + static_cast<size_t>(major));
            for (size_t i = 0; i < count; ++i) {
                const float value = h[i * stride];
                height[i] = value;
                line[i] = static_cast<float>(value - (base + step * static_cast<double>(lo + static_cast<int64_t>(i))));
            }
        }
        cellG.resize(count - 1);
        for (size_t i = 0; i + 1 < count; ++i) {
            const float g = std::max(std::max(line0[i], line0[i + 1]), std::max(line1[i], line1[i + 1]));
            const float top = std::max(std::max(height0[i], height0[i + 1]), std::max(height1[i], height1[i + 1]));
            const float bottom = std::min(std::min(height0[i], height0[i + 1]), std::min(height1[i], height1[i + 1]));
            steepest = std::max(steepest, top - bottom);
            heightLo = std::min(heightLo, static_cast<double>(bottom));
            heightHi = std::max(heightHi, static_cast<double>(top));
            largestG = std::max(largestG, static_cast<double>(std::fabs(g)));
            cellG[i] = g;
        }
        // A triangle that rises along the light at least as fast as the ray
        // can be met; one that rises more slowly never is: the exact cell
        // test wants the segment to point into the plane (n . d < 0, n the
        // triangle's upward normal (p, 1, q) as that test forms it). Such
        // cells drop out, with a tolerance for the rounding of n . d and of
        // a segment's own direction.
        for (size_t i = 0; i + 1 < count; ++i) {
            const float h00 = height0[i];
            const float h10 = m_majorZ ? height0[i + 1] : height1[i];
            const float h01 = m_majorZ ? height1[i] : height0[i + 1];
            const float h11 = height1[i + 1];
            const double p1 = h00 - h10, q1 = h00 - h01, p2 = h01 - h11, q2 = h10 - h11;
            const double nd1 = p1 * d.x + d.y + q1 * d.z, nd2 = p2 * d.x + d.y + q2 * d.z;
            const double tolerance =
                (std::fabs(p1) + std::fabs(q1) + std::fabs(p2) + std::fabs(q2) + 1.0) * (turn + 1e-6);
            if (std::min(nd1, nd2) > tolerance) cellG[i] = kNone;
        }
        // Each part column takes its cell's value.
        const int64_t total = static_cast<int64_t>(columns) + width - 1;
        int64_t cell = first, t = 0;
        int64_t run = (first + 1) * perCell - t0; // columns of the first cell from t0 on
        while (t < total) {
            const float value = cell >= lo && cell <= hi ? cellG[static_cast<size_t>(cell - lo)] : kNone;
            const int64_t end = std::min(total, t + run);
            std::fill(spread.begin() + t, spread.begin() + end, value);
            t = end;
            run = perCell;
            ++cell;
        }
        SlidingMax(spread.data(), static_cast<int>(columns), width, m_table.data() + static_cast<size_t>(r) * columns,
                   scratch.data());
    }
    if (!(heightLo <= heightHi)) heightLo = heightHi = 0.0;

    // The largest value over `window` rows from each row on, in place, a
    // strip of columns at a time so that the strip stays in the cache:
    // doubling widths while they fit, then two overlapping spans. Each pass
    // reads rows below the one it writes, which it has not written yet.
    constexpr size_t kStrip = 128;
    for (size_t c0 = 0; c0 < columns; c0 += kStrip) {
        const size_t c1 = std::min(columns, c0 + kStrip);
        auto combine = [&](int64_t offset, int64_t upTo) {
            for (int64_t r = 0; r <= upTo; ++r) {
                float* row = m_table.data() + static_cast<size_t>(r) * columns;
                const float* other = row + static_cast<size_t>(offset) * columns;
                for (size_t i = c0; i < c1; ++i)
                    row[i] = std::max(row[i], other[i]);
            }
        };
        int64_t covered = 1;
        while (covered * 2 <= window) {
            combine(covered, rows - 2 * covered);
            covered *= 2;
        }
        if (covered < window) combine(window - covered, rows - window);
    }
    m_table.resize(static_cast<size_t>(m_bands) * columns);

    // How far below K the table must lie. The exact cell test accepts a
    // crossing up to 1e-4 plus a few roundings of a coordinate outside the
    // triangle, where the plane may rise above the table's value by its
    // slope times that distance; the walk's running heights, the float
    // table, the segment's rounded direction and K add rounding in
    // proportion to the magnitudes involved.
    // Both triangle normals of a cell are (p, 1, q) with |p|, |q| at most
    // the cell's height difference.
    const double slope = 1.5 * static_cast<double>(steepest) + rise;
    const double coordinate = 1e-4 + 4.0 * static_cast<double>(n) / (1 << 23);
    const double reach = static_cast<double>(farBand + 2) * std::sqrt(1.0 + m_a * m_a);
    const double heightMagnitude = std::max(std::fabs(heightLo), std::fabs(heightHi)) + rise * reach + 1.0;
    m_margin = 0.02 + 2.0 * slope * coordinate + 1e-6 * static_cast<double>(farBand + 4) * heightMagnitude +
               4e-6 * largestG + 4e-5 * reach * (1.0 + rise) + 4e-6 * static_cast<double>(n) * (1.0 + rise);
    m_ready = std::isfinite(m_margin);
    return m_ready;
}
