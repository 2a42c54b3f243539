// Which cells the terrain drawing hands to the GPU, without the GPU.
//
// The drawing code walks the visible area (and, with level of detail, the
// patch trees) through these plans and receives one call per draw call, so
// the choice of rows, columns and blocks is the same in the 3D view and in
// the tests, which record the calls instead of drawing.
//
// Cells, not vertices: cell (x, z) lies between vertex columns x, x + 1
// and rows z, z + 1; a map of len cells per side has cells 0..len - 1.
#pragma once

#include "shared/grid_rect.h"

// The visible cells of one row, inclusive; right < left when none.
struct RowSpan {
    int left = 0;
    int right = -1;
};

// The visible area as rows of cells: spans[r] for r in first..last.
struct VisibleRows {
    const RowSpan* spans = nullptr;
    int first = 0;
    int last = -1;
};

class TerrainDrawSink {
public:
    virtual ~TerrainDrawSink() = default;
    // One full-resolution strip over cells first..last of row `row`
    // (vertices of rows row and row + 1, columns first..last + 1).
    virtual void rowStrip(int row, int first, int last) = 0;
};

// Triangles of a row strip over cells first..last.
inline int RowStripTriangles(int first, int last)
{
    return 2 * (last - first + 1);
}

// The full-resolution rows of the patch whose first cell is (left, top),
// patchCells on a side: every visible cell of the patch once, and no cell
// of a neighbouring patch, one strip per row.
void PlanPatchRows(const VisibleRows& rows, int cells, int left, int top, int patchCells, TerrainDrawSink& sink);

// The visible cells under a rectangle of vertices (a decal's square), one
// strip per row: cells left..right - 1 of rows top..bottom - 1, clipped to
// the map.
void PlanRectRows(const VisibleRows& rows, int cells, const GridRect& rect, TerrainDrawSink& sink);

// Level-of-detail blocks of size m whose starts run from spanStart to
// spanEnd (multiples of m): the ones a rectangle spanning vertex columns
// rectLeft..rectRight touches, from the block holding its left edge to the
// block holding its right edge (its last cell, rectRight - 1), within the
// span. first > last when none.
struct BlockRange {
    int first = 0;
    int last = -1;
    bool empty() const { return last < first; }
};
BlockRange DecalBlocks(int spanStart, int spanEnd, int blockSize, int rectLeft, int rectRight);
