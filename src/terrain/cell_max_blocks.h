// CellMaxBlocks: the largest cell maximum byte of every square block of
// cells, at two block sizes.
//
// A shadow ray spends most of its walk high above the ground it crosses:
// testing cell after cell there only proves, one byte at a time, what the
// largest byte of the block already shows. The ray walk reads these maxima
// to cross a whole block (or a whole coarse block) at once when the segment
// stays above the block's highest byte; it still visits every cell of a
// block the segment may touch, so what it finds is unchanged.
//
// The blocks mirror Heightfield's cell maximum bytes: the heightfield
// refreshes them whenever it refreshes those bytes.
#pragma once

#include <cstdint>
#include <vector>

class CellMaxBlocks {
public:
    // Fine blocks of 8 x 8 cells; coarse blocks of 8 x 8 fine blocks.
    static constexpr int kFineShift = 2;
    static constexpr int kCoarseShift = 5;

    // Sizes the blocks for a grid of cells x cells (contents undefined until
    // update covers them). False when the memory is not available.
    bool allocate(int cells);
    void clear();

    // Recomputes every block that holds one of the cells x0..x1-1,
    // z0..z1-1 (clamped to the grid) from the cell bytes, rows of `cells`.
    void update(const uint8_t* cellMax, int x0, int z0, int x1, int z1);

    int cells() const { return m_cells; }
    // Blocks per side and the row-major block maxima.
    int fineSide() const { return m_fineSide; }
    int coarseSide() const { return m_coarseSide; }
    const uint8_t* fine() const { return m_fine.data(); }
    const uint8_t* coarse() const { return m_coarse.data(); }

private:
    int m_cells = 0;
    int m_fineSide = 0;
    int m_coarseSide = 0;
    std::vector<uint8_t> m_fine;
    std::vector<uint8_t> m_coarse;
};
