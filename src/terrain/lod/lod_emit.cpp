// Emission: every span's vertices copied, morphed heights and all, into one
// array in tree order, with one draw record per strip and per fan.
#include "terrain/heightfield.h"
#include "terrain/lod/terrain_lod.h"

#include <algorithm>

int AppendSpanVertices(const Vec3* grid, int n, int top, int level, const LodSpan& span, std::vector<Vec3>& out)
{
    // m is the block side in cells; h, half of it, places a block's centre and its edge midpoints.
    const int m = 1 << level;
    const int h = m / 2;
    auto push = [&](int x, int z) {
        out.push_back(grid[static_cast<size_t>(z) * static_cast<size_t>(n) + static_cast<size_t>(x)]);
    };
    const size_t first = out.size();
    if (span.edges == 0) {
        // Running x to end + m closes the last block: start 0, end 8, m 4 gives x = 0, 4, 8, 12,
        // so 8 vertices and 6 triangles.
        for (int x = span.start; x <= span.end + m; x += m) {
            push(x, top);
            push(x, top + m);
        }
        return static_cast<int>(out.size() - first);
    }
    for (int x = span.start; x <= span.end; x += m) {
        // Each block is a closed fan around its centre; a flagged midpoint sits between the two
        // corners of its edge, matching a finer neighbour's vertex.
        push(x + h, top + h);
        push(x + m, top);
        if (span.edges & TerrainLod::kEdgeTop) push(x + h, top);
        push(x, top);
        if (span.edges & TerrainLod::kEdgeLeft) push(x, top + h);
        push(x, top + m);
        if (span.edges & TerrainLod::kEdgeBottom) push(x + h, top + m);
        push(x + m, top + m);
        if (span.edges & TerrainLod::kEdgeRight) push(x + m, top + h);
        push(x + m, top);
    }
    const int fans = (span.end - span.start) / m + 1;
    // Every block adds 6 vertices plus one per flag, so this divides exactly: flags top and left
    // over two blocks give 16 / 2 = 8.
    return static_cast<int>(out.size() - first) / fans;
}

void TerrainLod::emitVertices(int node)
{
    if (node < 0) return;
    // Spans are written in place; the node pool does not grow here.
    const LodNode& n = m_nodes[static_cast<size_t>(node)];
    for (int s = n.firstSpan; s >= 0; s = m_spans[static_cast<size_t>(s)].next) {
        LodSpan& span = m_spans[static_cast<size_t>(s)];
        span.firstVertex = lodVertexCount();
        span.vertexCount = AppendSpanVertices(m_field.vertices(), m_n, n.top, n.level, span, m_lodVertices);
        if (span.edges == 0) {
            m_drawRanges.push_back({LodDrawRange::kStrip, span.firstVertex, span.vertexCount});
            ++m_stripCount;
            continue;
        }
        // One fan range per block, stepping through the vertices just appended.
        for (int fan = span.firstVertex; fan < lodVertexCount(); fan += span.vertexCount)
            m_drawRanges.push_back({LodDrawRange::kFan, fan, span.vertexCount});
        ++m_fanCount;
    }
    // Children come after the node's own spans, in pre-order with the upper band first; a -1 child
    // returns at once.
    emitVertices(n.child[0]);
    emitVertices(n.child[1]);
}

void TerrainLod::FillRowStrip(int row, int first, int last)
{
    if (m_n == 0) return;
    row = std::clamp(row, 0, m_len - 1);
    first = std::clamp(first, 0, m_len);
    last = std::clamp(last, first - 1, m_len - 1);
    size_t i = 0;
    // Writes 2 * (last - first + 2) indices from the buffer's start: row 1, cells 2..4, N = 9
    // gives the pairs (11, 20) .. (14, 23).
    for (int x = first; x <= last + 1; ++x) {
        m_rowIndices[i++] = static_cast<uint32_t>(x + row * m_n);
        m_rowIndices[i++] = static_cast<uint32_t>(x + (row + 1) * m_n);
    }
}
