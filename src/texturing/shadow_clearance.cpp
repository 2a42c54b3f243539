#include "texturing/shadow_clearance.h"

#include "terrain/heightfield.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float kNone = -std::numeric_limits<float>::infinity();

// The sideways window, in cells, around floor(c) + floor(a * band): the
// line's cells in a band lie in [0, 2] of it (at most 1 + |a| past the
// floors' fractions), and one more on each side covers the walk's rounding
// at cell borders and a floor taken on the other side of a whole number.
constexpr int kLeft = 3;
constexpr int kRight = 4;
constexpr int kWidth = kLeft + kRight + 1;

// The walk's own direction rule: a zero component gets a tiny slant.
Vec3 Slanted(Vec3 d)
{
    if (d.x == 0.0f) d.x = 0.001f;
    if (d.y == 0.0f) d.y = 0.001f;
    if (d.z == 0.0f) d.z = 0.001f;
    return d;
}

// out[i] = max(in[i .. i + width - 1]) for i < count; `in` holds
// count + width - 1 values. Doubling steps, widths up to 8.
void SlidingMax8(const float* in, int count, float* out, float* scratch)
{
    const int total = count + kWidth - 1;
    for (int i = 0; i + 1 < total; ++i)
        scratch[i] = std::max(in[i], in[i + 1]);
    for (int i = 0; i + 3 < total; ++i)
        scratch[i] = std::max(scratch[i], scratch[i + 2]);
    for (int i = 0; i < count; ++i)
        out[i] = std::max(scratch[i], scratch[i + 4]);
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
    const Vec3 d = Slanted(delta * (1.0f / length));
    if (!(d.y > 0.0f) || !std::isfinite(d.x) || !std::isfinite(d.z)) return false;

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
    // Ground behind the start and beside the line's first cells is left to
    // the walk; steeper diagonals reach further behind.
    m_nearBands = 2 + static_cast<int>(std::lround(2.0 * std::fabs(m_a)));
    if (farBand <= m_nearBands) return false;

    const double majorLo = m_majorZ ? z0 : x0, majorHi = m_majorZ ? z1 : x1;
    const double minorLo = m_majorZ ? x0 : z0, minorHi = m_majorZ ? x1 : z1;
    m_firstBand = static_cast<int64_t>(std::floor(majorLo));
    m_bands = static_cast<int64_t>(std::floor(majorHi)) - m_firstBand + 1;
    const double c[4] = {minorLo - m_a * majorLo, minorLo - m_a * majorHi, minorHi - m_a * majorLo,
                         minorHi - m_a * majorHi};
    m_firstColumn = static_cast<int64_t>(std::floor(*std::min_element(c, c + 4))) - 1;
    m_columns = static_cast<int64_t>(std::floor(*std::max_element(c, c + 4))) + 1 - m_firstColumn + 1;
    const int64_t window = farBand - m_nearBands + 1; // bands nearBands .. farBand
    const int64_t rows = m_bands + window - 1;
    if (rows * m_columns > kMaxEntries) return false;
    // Row r holds the cells of major index firstRow + r.
    const int64_t firstRow = sign > 0 ? m_firstBand + m_nearBands : m_firstBand - farBand;

    const int cells = n - 1;
    const size_t columns = static_cast<size_t>(m_columns);
    m_table.assign(static_cast<size_t>(rows) * columns, kNone);
    std::vector<double> line0, line1;
    std::vector<float> height0, height1;
    std::vector<float> cellG(columns + kWidth), scratch(columns + kWidth);
    double heightLo = std::numeric_limits<double>::infinity(), heightHi = -heightLo, largestG = 0.0;
    float steepest = 0.0f; // the largest height difference within a cell
    for (int64_t r = 0; r < rows; ++r) {
        const int64_t band = firstRow + r;
        if (band < 0 || band >= cells) continue;
        // Minor cells first .. first + columns + kWidth - 2 feed this row.
        const int64_t shift = static_cast<int64_t>(std::floor(m_a * static_cast<double>(band)));
        const int64_t first = m_firstColumn + shift - kLeft;
        const int64_t last = first + static_cast<int64_t>(columns) + kWidth - 2;
        const int64_t lo = std::max<int64_t>(first, 0), hi = std::min<int64_t>(last, cells - 1);
        std::fill(cellG.begin(), cellG.end(), kNone);
        if (lo <= hi) {
            // G of the vertices lo .. hi + 1 on the two major lines of the band.
            const size_t count = static_cast<size_t>(hi - lo + 2);
            line0.resize(count);
            line1.resize(count);
            height0.resize(count);
            height1.resize(count);
            for (int side = 0; side < 2; ++side) {
                std::vector<double>& line = side == 0 ? line0 : line1;
                std::vector<float>& height = side == 0 ? height0 : height1;
                const int64_t major = band + side;
                for (size_t i = 0; i < count; ++i) {
                    const int64_t minor = lo + static_cast<int64_t>(i);
                    const int64_t x = m_majorZ ? minor : major, z = m_majorZ ? major : minor;
                    const float h = heights[static_cast<size_t>(z) * static_cast<size_t>(n) + static_cast<size_t>(x)];
                    height[i] = h;
                    line[i] = h - m_lambda * (m_ux * static_cast<double>(x) + m_uz * static_cast<double>(z));
                }
            }
            for (size_t i = 0; i + 1 < count; ++i) {
                const double g = std::max(std::max(line0[i], line0[i + 1]), std::max(line1[i], line1[i + 1]));
                const float top = std::max(std::max(height0[i], height0[i + 1]), std::max(height1[i], height1[i + 1]));
                const float bottom =
                    std::min(std::min(height0[i], height0[i + 1]), std::min(height1[i], height1[i + 1]));
                steepest = std::max(steepest, top - bottom);
                heightLo = std::min(heightLo, static_cast<double>(bottom));
                heightHi = std::max(heightHi, static_cast<double>(top));
                largestG = std::max(largestG, std::fabs(g));
                cellG[static_cast<size_t>(lo - first) + i] = static_cast<float>(g);
            }
        }
        SlidingMax8(cellG.data(), static_cast<int>(columns), m_table.data() + static_cast<size_t>(r) * columns,
                    scratch.data());
    }
    if (!(heightLo <= heightHi)) heightLo = heightHi = 0.0;

    // The largest row value over `window` rows from each row on, in place:
    // doubling widths while they fit, then two overlapping spans. Each
    // pass reads rows below the one it writes, which it has not written.
    int64_t width = 1;
    auto combine = [&](int64_t offset, int64_t upTo) {
        for (int64_t r = 0; r <= upTo; ++r) {
            float* row = m_table.data() + static_cast<size_t>(r) * columns;
            const float* other = row + static_cast<size_t>(offset) * columns;
            for (size_t i = 0; i < columns; ++i)
                row[i] = std::max(row[i], other[i]);
        }
    };
    while (width * 2 <= window) {
        combine(width, rows - 2 * width);
        width *= 2;
    }
    if (width < window) combine(window - width, rows - window);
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
               1e-6 * largestG + 4e-5 * reach * (1.0 + rise) + 4e-6 * static_cast<double>(n) * (1.0 + rise);
    m_ready = std::isfinite(m_margin);
    return m_ready;
}
