/*
 * Keeps a two-level max pyramid over a square grid of per-cell bytes: each fine block holds the
 * largest value of its cells, and each coarse block the largest of its fine blocks. allocate sizes
 * both levels and zeroes them; update rescans the fine blocks touching a changed rectangle from
 * the caller's cells-by-cells row-major array, then the coarse blocks over those.
 */
#include "terrain/cell_max_blocks.h"

#include <algorithm>
#include <new>

bool CellMaxBlocks::allocate(int cells)
{
    clear();
    if (cells <= 0) return true;
    // Rounds up so partial edge blocks count: with a shift of 3, 100 cells give (99 >> 3) + 1 = 13
    // blocks per side.
    const int fineSide = ((cells - 1) >> kFineShift) + 1;
    const int coarseSide = ((cells - 1) >> kCoarseShift) + 1;
    try {
        m_fine.assign(static_cast<size_t>(fineSide) * fineSide, 0);
        m_coarse.assign(static_cast<size_t>(coarseSide) * coarseSide, 0);
    } catch (const std::bad_alloc&) {
        // A failed allocation leaves the object empty, never half-sized.
        clear();
        return false;
    }
    m_cells = cells;
    m_fineSide = fineSide;
    m_coarseSide = coarseSide;
    return true;
}

void CellMaxBlocks::clear()
{
    // Assigning empty vectors releases their memory, not just their contents.
    m_fine = {};
    m_coarse = {};
    m_cells = m_fineSide = m_coarseSide = 0;
}

void CellMaxBlocks::update(const uint8_t* cellMax, int x0, int z0, int x1, int z1)
{
    x0 = std::max(x0, 0);
    z0 = std::max(z0, 0);
    // x1 and z1 are exclusive ends; with nothing allocated they clamp to 0 and the call returns at
    // once.
    x1 = std::min(x1, m_cells);
    z1 = std::min(z1, m_cells);
    if (!cellMax || x0 >= x1 || z0 >= z1) return;
    // Whole blocks are rescanned, so cells outside the rectangle but in a touched block are read
    // again.
    const int bx0 = x0 >> kFineShift, bx1 = (x1 - 1) >> kFineShift;
    const int bz0 = z0 >> kFineShift, bz1 = (z1 - 1) >> kFineShift;
    const int fine = 1 << kFineShift;
    for (int bz = bz0; bz <= bz1; ++bz) {
        const int zEnd = std::min((bz + 1) * fine, m_cells);
        for (int bx = bx0; bx <= bx1; ++bx) {
            const int xBegin = bx * fine, xEnd = std::min(xBegin + fine, m_cells);
            uint8_t top = 0;
            for (int z = bz * fine; z < zEnd; ++z) {
                const uint8_t* row = cellMax + static_cast<size_t>(z) * m_cells;
                for (int x = xBegin; x < xEnd; ++x)
                    top = std::max(top, row[x]);
            }
            m_fine[static_cast<size_t>(bz) * m_fineSide + bx] = top;
        }
    }
    constexpr int kRatio = kCoarseShift - kFineShift;
    const int per = 1 << kRatio;
    // Only coarse blocks over the refreshed fine blocks are rebuilt, from fine values, clipped at
    // the fine grid's edge.
    for (int cz = bz0 >> kRatio; cz <= bz1 >> kRatio; ++cz) {
        const int fzEnd = std::min((cz + 1) * per, m_fineSide);
        for (int cx = bx0 >> kRatio; cx <= bx1 >> kRatio; ++cx) {
            const int fxBegin = cx * per, fxEnd = std::min(fxBegin + per, m_fineSide);
            uint8_t top = 0;
            for (int fz = cz * per; fz < fzEnd; ++fz) {
                const uint8_t* row = m_fine.data() + static_cast<size_t>(fz) * m_fineSide;
                for (int fx = fxBegin; fx < fxEnd; ++fx)
                    top = std::max(top, row[fx]);
            }
            m_coarse[static_cast<size_t>(cz) * m_coarseSide + cx] = top;
        }
    }
}
