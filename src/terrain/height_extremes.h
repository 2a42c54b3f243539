// HeightExtremes: the exact lowest and highest sample of a height grid,
// kept up to date by rectangle.
//
// The level of detail, the underground walls and the ray box test all rely
// on the terrain's height bounds. A brush application changes a small
// rectangle, and the old value of the extreme may be the one it just
// lowered (or raised), so the bounds cannot simply be widened; rescanning
// 16.8 million samples per application is not affordable either. The grid
// is therefore split into square blocks with their own extremes, and block
// rows (bands) keep the extremes of their blocks.
//
// An update rescans only what it must: a touched block whose old extremes
// lie outside the rectangle only needs the rectangle's part of it merged
// in; one whose extreme lay inside is rescanned whole. Bands and the whole
// grid follow the same rule over their blocks and bands. Every level keeps
// the first extreme in row-major order, so the result equals a full scan.
#pragma once

#include <cstdint>
#include <vector>

class HeightExtremes {
public:
    // Side of a block in samples. 16 keeps the rescan of a radius-20 brush
    // rectangle near 4000 samples while a 4097 grid has only 257 block rows.
    static constexpr int kBlockSide = 16;

    // Scans the whole n x n grid (row-major, index z * n + x).
    void build(const float* heights, int n);
    // build in steps, for sharing it out: begin sizes the blocks, each
    // scanBlockRows covers block rows [bzBegin, bzEnd) (ranges that do not
    // overlap may run on different threads at once), finish combines them
    // once every block row is covered. The result equals build's.
    void begin(int n);
    void scanBlockRows(const float* heights, int bzBegin, int bzEnd);
    void finish() { m_all = scanBands(); }
    int blockRows() const { return m_blocksPerSide; }
    // Rescans the samples x0..x1, z0..z1 (inclusive, clamped to the grid).
    void update(const float* heights, int x0, int z0, int x1, int z1);
    void clear();

    bool empty() const { return m_n == 0; }
    float lowest() const { return m_all.lo; }
    float highest() const { return m_all.hi; }
    // Sample indices (z * n + x) of the first lowest and first highest
    // sample in row-major order.
    int lowestIndex() const { return m_all.loIndex; }
    int highestIndex() const { return m_all.hiIndex; }

private:
    // Extremes of a set of samples, each with the index (z * n + x) of its
    // first occurrence in row-major order.
    struct Extreme {
        float lo;
        float hi;
        int32_t loIndex;
        int32_t hiIndex;
    };
    struct Rect {
        int x0, z0, x1, z1; // inclusive
    };

    Extreme scanSamples(const float* heights, int xBegin, int zBegin, int xEnd, int zEnd) const;
    void updateBlock(const float* heights, int bx, int bz, const Rect& rect);
    Extreme scanBand(int bz) const;
    Extreme scanBands() const;
    int blockColumn(int32_t index) const { return (index % m_n) / kBlockSide; }
    int blockRow(int32_t index) const { return (index / m_n) / kBlockSide; }

    int m_n = 0;
    int m_blocksPerSide = 0;
    // Per block, row-major, m_blocksPerSide squared: kept as separate arrays
    // so a band's full rescan is a plain pass over floats.
    std::vector<float> m_blockLo;
    std::vector<float> m_blockHi;
    std::vector<int32_t> m_blockLoIndex;
    std::vector<int32_t> m_blockHiIndex;
    std::vector<Extreme> m_bands; // one per block row
    Extreme m_all{0.0f, 0.0f, 0, 0};
};
