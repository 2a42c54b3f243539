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

// Running extremes of the cells, lane by lane so that the loops below run
// in vector registers.
constexpr int kLanes = 8;
struct CellStats {
    float steepest[kLanes] = {};                           // the largest height difference within a cell
    float low[kLanes], high[kLanes], largest[kLanes] = {}; // heights and |G|
    CellStats()
    {
        std::fill(low, low + kLanes, std::numeric_limits<float>::infinity());
        std::fill(high, high + kLanes, -std::numeric_limits<float>::infinity());
    }
    void finish(float& steep, float& lo, float& hi, float& big) const
    {
        steep = *std::max_element(steepest, steepest + kLanes);
        lo = *std::min_element(low, low + kLanes);
        hi = *std::max_element(high, high + kLanes);
        big = *std::max_element(largest, largest + kLanes);
        if (!(lo <= hi)) lo = hi = 0.0f;
    }
};

// The largest G over the triangles of each of `count` cells between two
// major lines (G and heights of their vertices) that a ray along d can
// meet, or minus infinity: the exact cell test wants the segment to point
// into a triangle's plane (n . d < 0, n the upward normal (p, 1, q) as that
// test forms it), so a triangle that rises along the light more slowly
// than the ray is never met. The tolerance covers the rounding of n . d and
// of a segment's own direction (slack per unit of |p| + |q| + 1).
template <bool MajorZ>
void CellRow(const float* __restrict g0, const float* __restrict g1, const float* __restrict h0,
             const float* __restrict h1, size_t count, Vec3 d, float slack, float* __restrict out, CellStats& stats)
{
    const float dx = d.x, dy = d.y, dz = d.z;
    auto cell = [&](size_t i, int lane) {
        const float h00 = h0[i], h11 = h1[i + 1];
        const float h10 = MajorZ ? h0[i + 1] : h1[i];
        const float h01 = MajorZ ? h1[i] : h0[i + 1];
        const float g00 = g0[i], g11 = g1[i + 1];
        const float g10 = MajorZ ? g0[i + 1] : g1[i];
        const float g01 = MajorZ ? g1[i] : g0[i + 1];
        const float top = std::max(std::max(h00, h10), std::max(h01, h11));
        const float bottom = std::min(std::min(h00, h10), std::min(h01, h11));
        const float shared = std::max(g10, g01); // the corners both triangles hold
        stats.steepest[lane] = std::max(stats.steepest[lane], top - bottom);
        stats.low[lane] = std::min(stats.low[lane], bottom);
        stats.high[lane] = std::max(stats.high[lane], top);
        stats.largest[lane] = std::max(stats.largest[lane], std::max(std::fabs(shared), std::fabs(std::max(g00, g11))));
        // Triangle (x, z), (x + 1, z), (x, z + 1) and triangle (x + 1, z +
        // 1), (x + 1, z), (x, z + 1), with their normals as the cell test
        // forms them.
        const float p1 = h00 - h10, q1 = h00 - h01, p2 = h01 - h11, q2 = h10 - h11;
        const float nd1 = p1 * dx + dy + q1 * dz, nd2 = p2 * dx + dy + q2 * dz;
        const float first = nd1 > (std::fabs(p1) + std::fabs(q1) + 1.0f) * slack ? kNone : std::max(shared, g00);
        const float second = nd2 > (std::fabs(p2) + std::fabs(q2) + 1.0f) * slack ? kNone : std::max(shared, g11);
        out[i] = std::max(first, second);
    };
    size_t i = 0;
    for (; i + kLanes <= count; i += kLanes)
        for (int lane = 0; lane < kLanes; ++lane)
            cell(i + static_cast<size_t>(lane), lane);
    for (; i < count; ++i)
        cell(i, 0);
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
    // of its end, clipped to the map square or not (a few units in the
    // last place of a coordinate over the length it keeps, at least kKept
    // of the whole, less a rounding).
    const double turn = 4.0 * static_cast<double>(n) / (1 << 23) / (0.9 * kKept * static_cast<double>(length)) + 1e-6;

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
    // The cells any row reads: the shift grows or falls steadily with the
    // band, so the extreme rows bound them.
    auto shiftOf = [&](int64_t band) {
        return static_cast<int64_t>(std::floor(perCell * m_a * static_cast<double>(band)));
    };
    const int64_t bandLo = std::max<int64_t>(firstRow, 0), bandHi = std::min<int64_t>(firstRow + rows - 1, cells - 1);
    if (bandLo > bandHi) return false;
    const int64_t shiftLo = std::min(shiftOf(bandLo), shiftOf(bandHi));
    const int64_t shiftHi = std::max(shiftOf(bandLo), shiftOf(bandHi));
    const int64_t lo = std::max<int64_t>(FloorDiv(m_firstColumn + shiftLo - behind, perCell), 0);
    const int64_t hi = std::min<int64_t>(
        FloorDiv(m_firstColumn + shiftHi - behind + static_cast<int64_t>(columns) + width - 2, perCell), cells - 1);
    if (lo > hi) return false;
    const size_t count = static_cast<size_t>(hi - lo + 2); // vertices lo .. hi + 1

    // G and the heights of the vertices lo .. hi + 1 on one major line.
    std::vector<float> line0(count), line1(count), height0(count), height1(count);
    const double step = m_lambda * (m_majorZ ? m_ux : m_uz);
    auto fillLine = [&](int64_t major, float* line, float* height) {
        const double base =
            m_lambda * (m_majorZ ? m_uz : m_ux) * static_cast<double>(major) + step * static_cast<double>(lo);
        const size_t stride = m_majorZ ? 1 : static_cast<size_t>(n);
        const float* h =
            heights + (m_majorZ ? static_cast<size_t>(major) * static_cast<size_t>(n) + static_cast<size_t>(lo)
                                : static_cast<size_t>(lo) * static_cast<size_t>(n) + static_cast<size_t>(major));
        for (size_t i = 0; i < count; ++i) {
            const float value = h[i * stride];
            height[i] = value;
            line[i] = value - static_cast<float>(base + step * static_cast<double>(i));
        }
    };

    m_table.assign(static_cast<size_t>(rows) * columns, kNone);
    std::vector<float> spread(columns + static_cast<size_t>(width)), scratch(columns + static_cast<size_t>(width));
    std::vector<float> cellG(count - 1);
    CellStats stats;
    const float slack = static_cast<float>(turn + 1e-6);
    int64_t lineBand = -2; // the major line in line1
    for (int64_t r = 0; r < rows; ++r) {
        const int64_t band = firstRow + r;
        if (band < 0 || band >= cells) continue;
        if (lineBand == band) {
            std::swap(line0, line1);
            std::swap(height0, height1);
        } else {
            fillLine(band, line0.data(), height0.data());
        }
        fillLine(band + 1, line1.data(), height1.data());
        lineBand = band + 1;
        if (m_majorZ) {
            CellRow<true>(line0.data(), line1.data(), height0.data(), height1.data(), count - 1, d, slack, cellG.data(),
                          stats);
        } else {
            CellRow<false>(line0.data(), line1.data(), height0.data(), height1.data(), count - 1, d, slack,
                           cellG.data(), stats);
        }
        // Part columns t0 .. t0 + columns + width - 2 feed this row; each
        // takes its cell's value.
        const int64_t t0 = m_firstColumn + shiftOf(band) - behind;
        const int64_t total = static_cast<int64_t>(columns) + width - 1;
        int64_t cell = FloorDiv(t0, perCell), t = 0;
        int64_t run = (cell + 1) * perCell - t0; // columns of the first cell from t0 on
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
    float steepest, heightLo, heightHi, largestG;
    stats.finish(steepest, heightLo, heightHi, largestG);

    // The largest value over `window` rows from each row on, in place, a
    // strip of columns at a time so that the strip stays in the cache. The
    // rows fall in blocks of `window`: a window is the rest of one block
    // (a running maximum from the block's end, kept in the table) and the
    // start of the next (a running maximum from its start, kept aside).
    constexpr size_t kStrip = 128;
    std::vector<float> fromStart(static_cast<size_t>(rows) * kStrip);
    for (size_t c0 = 0; c0 < columns; c0 += kStrip) {
        const size_t span = std::min(columns, c0 + kStrip) - c0;
        auto row = [&](int64_t r) { return m_table.data() + static_cast<size_t>(r) * columns + c0; };
        auto aside = [&](int64_t r) { return fromStart.data() + static_cast<size_t>(r) * kStrip; };
        for (int64_t r = 0; r < rows; ++r) {
            const float* in = row(r);
            float* out = aside(r);
            if (r % window == 0) {
                std::copy(in, in + span, out);
            } else {
                const float* before = aside(r - 1);
                for (size_t i = 0; i < span; ++i)
                    out[i] = std::max(before[i], in[i]);
            }
        }
        for (int64_t r = rows - 2; r >= 0; --r) {
            if (r % window == window - 1) continue;
            float* in = row(r);
            const float* after = row(r + 1);
            for (size_t i = 0; i < span; ++i)
                in[i] = std::max(in[i], after[i]);
        }
        for (int64_t r = 0; r + window <= rows; ++r) {
            if (r % window == 0) continue;
            float* in = row(r);
            const float* next = aside(r + window - 1);
            for (size_t i = 0; i < span; ++i)
                in[i] = std::max(in[i], next[i]);
        }
    }
    m_table.resize(static_cast<size_t>(m_bands) * columns);

    // How far below K the table must lie. The exact cell test accepts a
    // crossing up to 1e-4 plus a few roundings of a coordinate outside the
    // triangle, where the plane may rise above the table's value by its
    // slope times that distance; the walk's running heights, the float
    // table (G rounded twice), the segment's rounded direction and K add
    // rounding in
    // proportion to the magnitudes involved.
    // Both triangle normals of a cell are (p, 1, q) with |p|, |q| at most
    // the cell's height difference.
    const double slope = 1.5 * static_cast<double>(steepest) + rise;
    const double coordinate = 1e-4 + 4.0 * static_cast<double>(n) / (1 << 23);
    const double reach = static_cast<double>(farBand + 2) * std::sqrt(1.0 + m_a * m_a);
    const double heightMagnitude = std::max(std::fabs(heightLo), std::fabs(heightHi)) + rise * reach + 1.0;
    const double linear = m_lambda * (std::fabs(m_ux) + std::fabs(m_uz)) * static_cast<double>(n);
    m_margin = 0.02 + 2.0 * slope * coordinate + 1e-6 * static_cast<double>(farBand + 4) * heightMagnitude +
               4e-6 * (largestG + linear) + 4e-5 * reach * (1.0 + rise) + 4e-6 * static_cast<double>(n) * (1.0 + rise);
    m_ready = std::isfinite(m_margin);
    return m_ready;
}

void ShadowClearance::setColumns(const float* xs, int count, Vec3 offset)
{
    m_offset = offset;
    m_rowColumns.resize(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        Column& column = m_rowColumns[static_cast<size_t>(i)];
        const float x = xs[i];
        const float endX = x + offset.x;
        column.x = x;
        column.inside = x >= 0.0f && x <= m_side && endX >= 0.0f && endX <= m_side;
        if (!column.inside || !m_ready) continue;
        // Major z: the column index is floor((x - a z) Q); major x: floor((z
        // - a x) Q) and the band floor(x).
        column.index = m_majorZ ? static_cast<double>(x) * m_parts : -m_a * static_cast<double>(x) * m_parts;
        column.k = m_lambda * m_ux * static_cast<double>(x);
        column.band = m_majorZ ? 0 : Floor(x) - m_firstBand;
    }
}

void ShadowClearance::clearRow(float z, const float* ys, uint8_t* clear) const
{
    const size_t count = m_rowColumns.size();
    const float endZ = z + m_offset.z;
    const bool rowInside = z >= 0.0f && z <= m_side && endZ >= 0.0f && endZ <= m_side;
    if (!m_ready || !rowInside) {
        // Segments that leave the map (or a table not made) are judged one
        // by one.
        for (size_t i = 0; i < count; ++i) {
            const Vec3 start = {m_rowColumns[i].x, ys[i], z};
            clear[i] = this->clear(start, start + m_offset);
        }
        return;
    }
    const double index = m_majorZ ? -m_a * static_cast<double>(z) * m_parts : static_cast<double>(z) * m_parts;
    const double k = m_lambda * m_uz * static_cast<double>(z) + m_margin;
    const int64_t rowBand = Floor(z) - m_firstBand;
    const size_t columns = static_cast<size_t>(m_columns);
    for (size_t i = 0; i < count; ++i) {
        const Column& column = m_rowColumns[i];
        if (!column.inside) {
            const Vec3 start = {column.x, ys[i], z};
            clear[i] = this->clear(start, start + m_offset);
            continue;
        }
        const int64_t band = m_majorZ ? rowBand : column.band;
        const int64_t at = Floor(column.index + index) - m_firstColumn;
        const bool known = static_cast<uint64_t>(band) < static_cast<uint64_t>(m_bands) &&
                           static_cast<uint64_t>(at) < static_cast<uint64_t>(m_columns);
        clear[i] =
            known && static_cast<double>(m_table[static_cast<size_t>(band) * columns + static_cast<size_t>(at)]) <
                         static_cast<double>(ys[i]) - column.k - k;
    }
}
