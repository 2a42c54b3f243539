// Geomorphing: the vertices a block adds over its coarse shape slide
// towards that shape as the block nears the distance where it turns
// coarse, so the switch does not pop. A vertex's height is a function of
// the camera position alone: small camera steps move it by small amounts. Only the vertex copy moves; the true
// heights stay, and every moved vertex is listed so the next build (or
// anyone who needs the plain grid) can put it back.
#include "terrain/heightfield.h"
#include "terrain/lod/terrain_lod.h"

void TerrainLod::RestoreMorphedHeights()
{
    if (m_field.empty()) {
        m_morphedList.clear();
        return;
    }
    Vec3* vertices = m_field.vertices();
    const float* heights = m_field.heights();
    for (int v : m_morphedList)
        vertices[v].y = heights[v];
    m_morphedList.clear();
}

void TerrainLod::setMorphed(size_t index, float y)
{
    Vec3& vertex = m_field.vertices()[index];
    const float h = m_field.heights()[index];
    if (vertex.y == h && y != h) m_morphedList.push_back(static_cast<int>(index));
    vertex.y = y;
}

// The block centre and its four edge midpoints.
void TerrainLod::morphBlock(int cx, int cz, int m, int level)
{
    const int h = m / 2;
    morphVertex(cx, cz, m, level);
    morphVertex(cx, cz - h, m, level);
    morphVertex(cx - h, cz, m, level);
    morphVertex(cx + h, cz, m, level);
    morphVertex(cx, cz + h, m, level);
}

// How far a vertex is through its morph: 0 or less keeps the true height,
// 1 or more gives the height of the coarse block. It is worked out from the
// vertex's own distance, half a block further than it is, so every block
// that shares the vertex agrees on it (none of them has to be in view) and
// the vertex is fully coarse once any block holding it switches to coarse.
void TerrainLod::morphVertex(int x, int z, int m, int level)
{
    const size_t index = static_cast<size_t>(z) * static_cast<size_t>(m_n) + static_cast<size_t>(x);
    const float delta = m_field.midpointErrors()[index];
    if (delta == 0.0f) return;
    const float d = blockDistance(static_cast<float>(x), static_cast<float>(z));
    const float start = m_morphStart[static_cast<size_t>(level)] - static_cast<float>(m / 2);
    const float f = (d - start) / static_cast<float>(m * m_morphRange);
    if (f <= 0.0f) return;
    const float h = m_field.heights()[index];
    setMorphed(index, f >= 1.0f ? h + delta : h + f * delta);
}

// Fans draw a coarse block: its centre sits on the coarse diagonal and its
// flagged midpoints on the coarse edges (where the finer neighbour, being
// past its switch distance on that side, already put them).
void TerrainLod::morphStitches(int node)
{
    if (node < 0) return;
    const LodNode& n = m_nodes[static_cast<size_t>(node)];
    const int m = 1 << n.level;
    const int h = m / 2;
    const float* heights = m_field.heights();
    const float* deltas = m_field.midpointErrors();
    auto at = [this](int x, int z) {
        return static_cast<size_t>(z) * static_cast<size_t>(m_n) + static_cast<size_t>(x);
    };
    auto toEdge = [&](size_t i) { setMorphed(i, heights[i] + deltas[i]); };
    for (int s = n.firstSpan; s >= 0; s = m_spans[static_cast<size_t>(s)].next) {
        const LodSpan& span = m_spans[static_cast<size_t>(s)];
        if (span.edges == 0 || m < 2) continue;
        for (int x = span.start; x <= span.end; x += m) {
            const size_t centre = at(x + h, n.top + h);
            setMorphed(centre, heights[centre] + deltas[centre]);
            if (span.edges & kEdgeTop) toEdge(at(x + h, n.top));
            if (span.edges & kEdgeLeft) toEdge(at(x, n.top + h));
            if (span.edges & kEdgeBottom) toEdge(at(x + h, n.top + m));
            if (span.edges & kEdgeRight) toEdge(at(x + m, n.top + h));
        }
    }
    morphStitches(n.child[0]);
    morphStitches(n.child[1]);
}
