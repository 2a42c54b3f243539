/*
 * Turns the visible rows into one strip call per row on a sink, clipped to a patch or rectangle
 * and to the map, and finds which level-of-detail blocks of a span a rectangle touches.
 */
#include "terrain/terrain_draw_plan.h"

#include <algorithm>

namespace {

// Cells first..last of rows rowFirst..rowLast within the visible spans.
void PlanCells(const VisibleRows& rows, int cells, int columnFirst, int columnLast, int rowFirst, int rowLast,
               TerrainDrawSink& sink)
{
    if (!rows.spans || cells <= 0) return;
    const int from = std::max({rows.first, rowFirst, 0});
    const int to = std::min({rows.last, rowLast, cells - 1});
    for (int row = from; row <= to; ++row) {
        const RowSpan& span = rows.spans[row];
        // Empty rows (left = len, right = -1) drop out here because b < a.
        const int a = std::max({span.left, columnFirst, 0});
        const int b = std::min({span.right, columnLast, cells - 1});
        if (b >= a) sink.rowStrip(row, a, b);
    }
}

int FloorToBlock(int value, int blockSize)
{
    const int quotient = value / blockSize;
    // Division truncates toward zero, so negatives step down one block: -3 with size 4 gives -4,
    // and 5 gives 4.
    return (value % blockSize < 0 ? quotient - 1 : quotient) * blockSize;
}

} // namespace

void PlanPatchRows(const VisibleRows& rows, int cells, int left, int top, int patchCells, TerrainDrawSink& sink)
{
    PlanCells(rows, cells, left, left + patchCells - 1, top, top + patchCells - 1, sink);
}

void PlanRectRows(const VisibleRows& rows, int cells, const GridRect& rect, TerrainDrawSink& sink)
{
    PlanCells(rows, cells, rect.left, rect.right - 1, rect.top, rect.bottom - 1, sink);
}

BlockRange DecalBlocks(int spanStart, int spanEnd, int blockSize, int rectLeft, int rectRight)
{
    BlockRange range;
    if (blockSize <= 0 || rectRight < rectLeft) return range;
    range.first = std::max(spanStart, FloorToBlock(rectLeft, blockSize));
    // The right edge's block is the one holding the last cell left of it.
    range.last = std::min(spanEnd, FloorToBlock(std::max(rectLeft, rectRight - 1), blockSize));
    return range;
}
