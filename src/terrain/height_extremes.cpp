#include "terrain/height_extremes.h"

#include <algorithm>
#include <climits>

namespace {

// Merges b into a; on equal values the earlier sample (smaller index)
// wins so the result does not depend on the order of merging.
inline void mergeLow(float& lo, int32_t& loIndex, float blo, int32_t bloIndex)
{
    if (blo < lo || (blo == lo && bloIndex < loIndex)) {
        lo = blo;
        loIndex = bloIndex;
    }
}

inline void mergeHigh(float& hi, int32_t& hiIndex, float bhi, int32_t bhiIndex)
{
    if (bhi > hi || (bhi == hi && bhiIndex < hiIndex)) {
        hi = bhi;
        hiIndex = bhiIndex;
    }
}

// The entry of values[0..count) that merging them one by one would keep:
// the lowest (or highest) value, the smallest index among equal ones. Two
// plain passes instead of one branchy one: the first finds the value, the
// second the index among the few entries that hold it.
template <bool kLow> int firstExtreme(const float* values, const int32_t* indices, int count)
{
    float best = values[0];
    for (int i = 1; i < count; ++i)
        best = kLow ? (values[i] < best ? values[i] : best) : (values[i] > best ? values[i] : best);
    int chosen = 0; // kept when best is NaN: merging never moves off a NaN first entry
    int32_t chosenIndex = INT32_MAX;
    for (int i = 0; i < count; ++i) {
        if (values[i] == best && indices[i] < chosenIndex) {
            chosenIndex = indices[i];
            chosen = i;
        }
    }
    return chosen;
}

inline bool inside(int x, int z, int x0, int z0, int x1, int z1)
{
    return x >= x0 && x <= x1 && z >= z0 && z <= z1;
}

} // namespace

void HeightExtremes::clear()
{
    m_n = 0;
    m_blocksPerSide = 0;
    for (auto* v : {&m_blockLo, &m_blockHi}) {
        v->clear();
        v->shrink_to_fit();
    }
    for (auto* v : {&m_blockLoIndex, &m_blockHiIndex}) {
        v->clear();
        v->shrink_to_fit();
    }
    m_bands.clear();
    m_bands.shrink_to_fit();
    m_all = {0.0f, 0.0f, 0, 0};
}

void HeightExtremes::build(const float* heights, int n)
{
    begin(n);
    scanBlockRows(heights, 0, m_blocksPerSide);
    finish();
}

void HeightExtremes::begin(int n)
{
    m_n = n;
    m_blocksPerSide = (n + kBlockSide - 1) / kBlockSide;
    const size_t blocks = static_cast<size_t>(m_blocksPerSide) * m_blocksPerSide;
    m_blockLo.assign(blocks, 0.0f);
    m_blockHi.assign(blocks, 0.0f);
    m_blockLoIndex.assign(blocks, 0);
    m_blockHiIndex.assign(blocks, 0);
    m_bands.assign(static_cast<size_t>(m_blocksPerSide), Extreme{0.0f, 0.0f, 0, 0});
    m_all = {0.0f, 0.0f, 0, 0};
}

void HeightExtremes::scanBlockRows(const float* heights, int bzBegin, int bzEnd)
{
    const int n = m_n;
    for (int bz = std::max(bzBegin, 0); bz < std::min(bzEnd, m_blocksPerSide); ++bz) {
        for (int bx = 0; bx < m_blocksPerSide; ++bx) {
            const int x = bx * kBlockSide;
            const int z = bz * kBlockSide;
            Extreme e = scanSamples(heights, x, z, std::min(x + kBlockSide, n), std::min(z + kBlockSide, n));
            const size_t b = static_cast<size_t>(bz) * m_blocksPerSide + bx;
            m_blockLo[b] = e.lo;
            m_blockHi[b] = e.hi;
            m_blockLoIndex[b] = e.loIndex;
            m_blockHiIndex[b] = e.hiIndex;
        }
        m_bands[bz] = scanBand(bz);
    }
}

void HeightExtremes::update(const float* heights, int x0, int z0, int x1, int z1)
{
    if (m_n == 0) return;
    x0 = std::max(x0, 0);
    z0 = std::max(z0, 0);
    x1 = std::min(x1, m_n - 1);
    z1 = std::min(z1, m_n - 1);
    if (x1 < x0 || z1 < z0) return;
    const Rect rect{x0, z0, x1, z1};
    const int bx0 = x0 / kBlockSide;
    const int bx1 = x1 / kBlockSide;
    const int bz0 = z0 / kBlockSide;
    const int bz1 = z1 / kBlockSide;
    for (int bz = bz0; bz <= bz1; ++bz) {
        for (int bx = bx0; bx <= bx1; ++bx)
            updateBlock(heights, bx, bz, rect);

        // The band's old extreme still stands if its block was not touched:
        // the untouched blocks did not change, so only the touched ones can
        // beat it.
        Extreme& band = m_bands[bz];
        const int loColumn = blockColumn(band.loIndex);
        const int hiColumn = blockColumn(band.hiIndex);
        if ((loColumn >= bx0 && loColumn <= bx1) || (hiColumn >= bx0 && hiColumn <= bx1)) {
            band = scanBand(bz);
        } else {
            const size_t row = static_cast<size_t>(bz) * m_blocksPerSide;
            for (int bx = bx0; bx <= bx1; ++bx) {
                mergeLow(band.lo, band.loIndex, m_blockLo[row + bx], m_blockLoIndex[row + bx]);
                mergeHigh(band.hi, band.hiIndex, m_blockHi[row + bx], m_blockHiIndex[row + bx]);
            }
        }
    }
    const int loRow = blockRow(m_all.loIndex);
    const int hiRow = blockRow(m_all.hiIndex);
    if ((loRow >= bz0 && loRow <= bz1) || (hiRow >= bz0 && hiRow <= bz1)) {
        m_all = scanBands();
    } else {
        for (int bz = bz0; bz <= bz1; ++bz) {
            mergeLow(m_all.lo, m_all.loIndex, m_bands[bz].lo, m_bands[bz].loIndex);
            mergeHigh(m_all.hi, m_all.hiIndex, m_bands[bz].hi, m_bands[bz].hiIndex);
        }
    }
}

HeightExtremes::Extreme HeightExtremes::scanSamples(const float* heights, int xBegin, int zBegin, int xEnd,
                                                    int zEnd) const
{
    int32_t first = zBegin * m_n + xBegin;
    Extreme e{heights[first], heights[first], first, first};
    for (int z = zBegin; z < zEnd; ++z) {
        const float* row = heights + static_cast<size_t>(z) * m_n;
        // Two passes over a short row: the value pass vectorises; the index
        // is looked up only when this row holds a new extreme.
        float rowLo = row[xBegin];
        float rowHi = row[xBegin];
        for (int x = xBegin + 1; x < xEnd; ++x) {
            rowLo = std::min(rowLo, row[x]);
            rowHi = std::max(rowHi, row[x]);
        }
        if (rowLo < e.lo) {
            int x = xBegin;
            while (row[x] != rowLo)
                ++x;
            e.lo = rowLo;
            e.loIndex = z * m_n + x;
        }
        if (rowHi > e.hi) {
            int x = xBegin;
            while (row[x] != rowHi)
                ++x;
            e.hi = rowHi;
            e.hiIndex = z * m_n + x;
        }
    }
    return e;
}

void HeightExtremes::updateBlock(const float* heights, int bx, int bz, const Rect& rect)
{
    const size_t b = static_cast<size_t>(bz) * m_blocksPerSide + bx;
    const int xBegin = bx * kBlockSide;
    const int zBegin = bz * kBlockSide;
    const int xEnd = std::min(xBegin + kBlockSide, m_n);
    const int zEnd = std::min(zBegin + kBlockSide, m_n);
    const int32_t loIndex = m_blockLoIndex[b];
    const int32_t hiIndex = m_blockHiIndex[b];
    const bool loInside = inside(loIndex % m_n, loIndex / m_n, rect.x0, rect.z0, rect.x1, rect.z1);
    const bool hiInside = inside(hiIndex % m_n, hiIndex / m_n, rect.x0, rect.z0, rect.x1, rect.z1);
    Extreme e;
    if (loInside || hiInside) {
        e = scanSamples(heights, xBegin, zBegin, xEnd, zEnd);
    } else {
        // The samples outside the rectangle did not change and held the
        // old extremes, so the new ones are those or the rectangle's.
        e = scanSamples(heights, std::max(xBegin, rect.x0), std::max(zBegin, rect.z0), std::min(xEnd, rect.x1 + 1),
                        std::min(zEnd, rect.z1 + 1));
        mergeLow(e.lo, e.loIndex, m_blockLo[b], loIndex);
        mergeHigh(e.hi, e.hiIndex, m_blockHi[b], hiIndex);
    }
    m_blockLo[b] = e.lo;
    m_blockHi[b] = e.hi;
    m_blockLoIndex[b] = e.loIndex;
    m_blockHiIndex[b] = e.hiIndex;
}

HeightExtremes::Extreme HeightExtremes::scanBand(int bz) const
{
    const size_t row = static_cast<size_t>(bz) * m_blocksPerSide;
    const int lo = firstExtreme<true>(&m_blockLo[row], &m_blockLoIndex[row], m_blocksPerSide);
    const int hi = firstExtreme<false>(&m_blockHi[row], &m_blockHiIndex[row], m_blocksPerSide);
    return {m_blockLo[row + lo], m_blockHi[row + hi], m_blockLoIndex[row + lo], m_blockHiIndex[row + hi]};
}

HeightExtremes::Extreme HeightExtremes::scanBands() const
{
    Extreme e = m_bands[0];
    for (int bz = 1; bz < m_blocksPerSide; ++bz) {
        const Extreme& b = m_bands[bz];
        mergeLow(e.lo, e.loIndex, b.lo, b.loIndex);
        mergeHigh(e.hi, e.hiIndex, b.hi, b.hiIndex);
    }
    return e;
}
