#include "terrain/terrain_draw_plan.h"

#include "terrain/lod/terrain_lod.h"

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
        const int a = std::max({span.left, columnFirst, 0});
        const int b = std::min({span.right, columnLast, cells - 1});
        if (b >= a) sink.rowStrip(row, a, b);
    }
}

int FloorToBlock(int value, int blockSize)
{
    const int quotient = value / blockSize;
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

void PlanLodNode(const TerrainLod& lod, int node, TerrainDrawSink& sink)
{
    if (node < 0) return;
    const LodNode& band = lod.node(node);
    for (int index = band.visible ? band.firstSpan : -1; index >= 0; index = lod.span(index).next) {
        const LodSpan& span = lod.span(index);
        if (span.edges == 0) {
            sink.lodArrays(false, span.firstVertex, span.vertexCount);
            continue;
        }
        const int blocks = ((span.end - span.start) >> band.level) + 1;
        for (int block = 0; block < blocks; ++block)
            sink.lodArrays(true, span.firstVertex + block * span.vertexCount, span.vertexCount);
    }
    PlanLodNode(lod, band.child[0], sink);
    PlanLodNode(lod, band.child[1], sink);
}

void PlanLodDecal(const TerrainLod& lod, int node, const GridRect& rect, TerrainDrawSink& sink)
{
    if (node < 0) return;
    const LodNode& band = lod.node(node);
    const int m = 1 << band.level;
    // The band's rows top .. top + m - 1 against the rectangle's cell rows;
    // columns are left to DecalBlocks, span by span.
    const int lastRow = std::max(rect.top, rect.bottom - 1);
    if (band.top > lastRow || band.top + m - 1 < rect.top) return;
    for (int index = band.visible ? band.firstSpan : -1; index >= 0; index = lod.span(index).next) {
        const LodSpan& span = lod.span(index);
        const BlockRange blocks = DecalBlocks(span.start, span.end, m, rect.left, rect.right);
        if (blocks.empty()) continue;
        const int skipped = (blocks.first - span.start) / m;
        const int drawn = (blocks.last - blocks.first) / m + 1;
        if (span.edges == 0) {
            sink.lodArrays(false, span.firstVertex + 2 * skipped, 2 * drawn + 2);
            continue;
        }
        for (int block = skipped; block < skipped + drawn; ++block)
            sink.lodArrays(true, span.firstVertex + block * span.vertexCount, span.vertexCount);
    }
    PlanLodDecal(lod, band.child[0], rect, sink);
    PlanLodDecal(lod, band.child[1], rect, sink);
}
