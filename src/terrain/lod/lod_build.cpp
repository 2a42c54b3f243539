// The patch trees: row bands split where blocks are near the camera, with
// the spans of the coarse blocks and the edge flags that stitch coarse to
// fine.
#include "terrain/heightfield.h"
#include "terrain/lod/terrain_lod.h"

#include <algorithm>
#include <cmath>

TerrainLod::TerrainLod(Heightfield& field) : m_field(field) {}

void TerrainLod::Clear()
{
    m_n = m_len = m_levels = m_divisions = m_patchCells = m_splitLimit = 0;
    m_footprint.clear();
    m_footprintValid = false;
    m_rowSpans.clear();
    m_firstVisibleRow = 0;
    m_lastVisibleRow = -1;
    m_nodes.clear();
    m_spans.clear();
    m_patchRoots.clear();
    m_morphedList.clear();
    m_lodVertices.clear();
    m_drawRanges.clear();
    m_rowIndices.clear();
    m_stripCount = m_fanCount = 0;
    flags &= ~kFlagFrozen;
}

void TerrainLod::Resize()
{
    Clear();
    if (m_field.empty()) return;
    m_n = m_field.size();
    m_len = m_n - 1;
    m_levels = m_field.levels();
    m_divisions = m_field.divisions;
    m_patchCells = m_field.patchCells();
    // Blocks this large are split without a distance test: no camera is
    // far enough from them to matter, and the test would cost more.
    m_splitLimit = (m_n & ~1) > 510 ? 256 : m_n / 2;
    m_rowSpans.assign(static_cast<size_t>(m_n), RowSpan{m_len, -1});
    m_patchRoots.assign(static_cast<size_t>(1) << (2 * m_divisions), -1);
    m_rowIndices.assign(static_cast<size_t>(2 * m_n), 0u);
    SetLodDistance(m_lodSetting, m_morphRange);
}

void TerrainLod::SetLodDistance(int setting, int morphRange)
{
    setting = std::clamp(setting, kMinSetting, kMaxSetting);
    morphRange = std::clamp(morphRange, 1, setting);
    m_lodSetting = setting;
    m_morphRange = morphRange;
    const int count = std::max(m_levels, 1);
    m_lodDistance.assign(static_cast<size_t>(count), 0.0f);
    m_morphStart.assign(static_cast<size_t>(count), 0.0f);
    const float l = static_cast<float>(setting);
    const float half = static_cast<float>(morphRange);
    m_lodDistance[0] = l;
    m_morphStart[0] = half;
    for (int i = 1; i < count; ++i) {
        const float size = static_cast<float>(1 << i);
        m_lodDistance[static_cast<size_t>(i)] = m_lodDistance[static_cast<size_t>(i - 1)] + size * l;
        m_morphStart[static_cast<size_t>(i)] = m_lodDistance[static_cast<size_t>(i)] - size * half;
    }
}

void TerrainLod::SetLodDistance(int setting)
{
    setting = std::clamp(setting, kMinSetting, kMaxSetting);
    SetLodDistance(setting, setting / 2);
}

int TerrainLod::newNode(int left, int right, int top, int level)
{
    m_nodes.push_back(LodNode{top, level, left, right, -1, -1, false, -1, -1, {-1, -1}});
    return static_cast<int>(m_nodes.size()) - 1;
}

int TerrainLod::secondChild(int node) const
{
    return node < 0 ? -1 : m_nodes[static_cast<size_t>(node)].child[1];
}

// Distance from the camera to a block centre. The height difference is the
// eye's clearance above the highest (or below the lowest) ground, the same
// for every block: distances then change by at most the step between two
// centres, so neighbouring blocks never differ by more than one level and
// a single edge midpoint always closes the seam, however steep the ground.
float TerrainLod::blockDistance(float cx, float cz) const
{
    const float dx = cx - m_lodCamera.x;
    const float dz = cz - m_lodCamera.z;
    return std::sqrt(dx * dx + dz * dz + m_cameraClearance * m_cameraClearance);
}

void TerrainLod::BuildLod()
{
    m_lodVertices.clear();
    m_drawRanges.clear();
    m_nodes.clear();
    m_spans.clear();
    m_stripCount = m_fanCount = 0;
    RestoreMorphedHeights();
    if (m_n == 0) return;

    const float low = static_cast<float>(m_field.minHeight());
    const float high = static_cast<float>(m_field.maxHeight());
    m_cameraClearance = m_lodCamera.y - std::clamp(m_lodCamera.y, low, high);
    if (!std::isfinite(m_cameraClearance)) m_cameraClearance = 0.0f;

    const int d = 1 << m_divisions;
    const int count = d * d;
    const int rootLevel = m_levels - m_divisions;
    for (int i = 0; i < count; ++i) {
        const int left = m_patchCells * (i % d);
        const int top = m_patchCells * (i / d);
        const int root = newNode(left, left + m_patchCells - 1, top, rootLevel);
        m_patchRoots[static_cast<size_t>(i)] = root;
        m_patchLastRow = std::min(m_lastVisibleRow, top + m_patchCells - 1);
        const int above = i >= d ? m_patchRoots[static_cast<size_t>(i - d)] : -1;
        buildBand(root, above, top, rootLevel);
        if (i % d != 0) stitchPatches(m_patchRoots[static_cast<size_t>(i - 1)], root, left);
    }
    for (int i = 0; i < count; ++i)
        morphStitches(m_patchRoots[static_cast<size_t>(i)]);
    for (int i = 0; i < count; ++i)
        emitVertices(m_patchRoots[static_cast<size_t>(i)]);
}

void TerrainLod::buildBand(int node, int above, int top, int level)
{
    int m = 1 << level;
    for (;;) {
        if (top > m_patchLastRow || top + m - 1 < m_firstVisibleRow) return;
        if (m < m_splitLimit || level == 0) break;
        LodNode& n = m_nodes[static_cast<size_t>(node)];
        const int left = n.left;
        const int right = n.right;
        const int upper = newNode(left, right, top, level - 1);
        const int lower = newNode(left, right, top + m / 2, level - 1);
        m_nodes[static_cast<size_t>(node)].child[0] = upper;
        m_nodes[static_cast<size_t>(node)].child[1] = lower;
        buildBand(upper, secondChild(above), top, level - 1);
        node = lower;
        above = upper;
        top += m / 2;
        --level;
        m /= 2;
    }

    if (m == 1) {
        LodNode& n = m_nodes[static_cast<size_t>(node)];
        const RowSpan row = m_rowSpans[static_cast<size_t>(top)];
        const int left = std::max(n.left, row.left);
        const int right = std::min(n.right, row.right);
        if (left <= right) {
            n.left = left;
            n.right = right;
            addSpan(node, left, right, 0);
        }
        return;
    }

    if (!visibleColumns(m_nodes[static_cast<size_t>(node)], top, m)) return;
    const int left = m_nodes[static_cast<size_t>(node)].left;
    const int right = m_nodes[static_cast<size_t>(node)].right;
    const int zc = top + m / 2;
    int nearLeft = -1;
    int nearRight = -1;
    findNearBlocks(m_nodes[static_cast<size_t>(node)], zc, m, nearLeft, nearRight);

    const bool split = nearLeft >= 0;
    if (!split) {
        addSpan(node, left, right, 0);
    } else {
        // Blocks nearer than this have every vertex at its true height.
        const float morphFrom = m_morphStart[static_cast<size_t>(level)] - static_cast<float>(m);
        for (int c = nearLeft; c <= nearRight; c += m) {
            if (blockDistance(static_cast<float>(c + m / 2), static_cast<float>(zc)) > morphFrom)
                morphBlock(c + m / 2, zc, m, level);
        }
        LodNode& n = m_nodes[static_cast<size_t>(node)];
        n.nearLeft = nearLeft;
        n.nearRight = nearRight;
        const int upper = newNode(nearLeft, nearRight + m - 1, top, level - 1);
        const int lower = newNode(nearLeft, nearRight + m - 1, top + m / 2, level - 1);
        m_nodes[static_cast<size_t>(node)].child[0] = upper;
        m_nodes[static_cast<size_t>(node)].child[1] = lower;
        buildBand(upper, secondChild(above), top, level - 1);
        buildBand(lower, upper, top + m / 2, level - 1);
        if (nearLeft != left) {
            if (nearLeft - m != left) addSpan(node, left, nearLeft - 2 * m, 0);
            addSpan(node, nearLeft - m, nearLeft - m, kEdgeRight);
        }
        if (nearRight != right) {
            addSpan(node, nearRight + m, nearRight + m, kEdgeLeft);
            if (nearRight + m != right) addSpan(node, nearRight + 2 * m, right, 0);
        }
    }

    // Seams with the band above.
    if (above >= 0 && split && m_nodes[static_cast<size_t>(above)].visible)
        markEdges(above, nearLeft, nearRight, kEdgeBottom);
    const int aboveLower = secondChild(above);
    if (m_nodes[static_cast<size_t>(node)].visible && aboveLower >= 0) {
        const LodNode& fine = m_nodes[static_cast<size_t>(aboveLower)];
        markEdges(node, fine.left / m * m, fine.right / m * m, kEdgeTop);
    }
}

// Clips the node's columns to the cells visible anywhere in its rows, in
// whole blocks; false when none are.
bool TerrainLod::visibleColumns(LodNode& node, int top, int m)
{
    const int r0 = std::max(top, m_firstVisibleRow);
    const int r1 = std::min(top + m - 1, m_patchLastRow);
    const RowSpan a = m_rowSpans[static_cast<size_t>(r0)];
    const RowSpan b = m_rowSpans[static_cast<size_t>(r1)];
    int t = std::min(a.left, b.left);
    int o = std::max(a.right, b.right);
    if (m != 2) {
        // A corner of the polygon between the two rows reaches further than
        // either of them.
        const float z0 = static_cast<float>(r0);
        const float z1 = static_cast<float>(r1 + 1);
        for (Vec3 p : m_footprint) {
            if (!(p.z > z0 && p.z < z1)) continue;
            const int x = static_cast<int>(std::floor(std::clamp(p.x, 0.0f, static_cast<float>(m_len - 1))));
            t = std::min(t, x);
            o = std::max(o, x);
        }
    }
    if (node.right < t || node.left > o) return false;
    const int left = std::max(node.left, t) / m * m;
    const int right = std::min({node.right, o, m_len - 1}) / m * m;
    if (right < left) return false;
    node.left = left;
    node.right = right;
    return true;
}

// The first and last block of the band whose centre is nearer than the
// band's switch distance; a centre exactly at it counts as far.
void TerrainLod::findNearBlocks(const LodNode& node, int zc, int m, int& nearLeft, int& nearRight) const
{
    const float limit = m_lodDistance[static_cast<size_t>(node.level)];
    const float z = static_cast<float>(zc);
    const int half = m / 2;
    auto near = [&](int c) { return blockDistance(static_cast<float>(c + half), z) < limit; };
    nearLeft = nearRight = -1;
    for (int c = node.left; c <= node.right; c += m) {
        if (near(c)) {
            nearLeft = c;
            break;
        }
    }
    if (nearLeft < 0) return;
    for (int c = node.right; c >= nearLeft; c -= m) {
        if (near(c)) {
            nearRight = c;
            break;
        }
    }
}

void TerrainLod::addSpan(int node, int start, int end, unsigned edges)
{
    LodNode& n = m_nodes[static_cast<size_t>(node)];
    insertSpanAfter(node, n.lastSpan, start, end, edges);
}

// Links a new span after `after` (-1: at the front); returns its index.
int TerrainLod::insertSpanAfter(int node, int after, int start, int end, unsigned edges)
{
    const int index = static_cast<int>(m_spans.size());
    LodNode& n = m_nodes[static_cast<size_t>(node)];
    int next = after < 0 ? n.firstSpan : m_spans[static_cast<size_t>(after)].next;
    m_spans.push_back(LodSpan{start, end, edges, 0, 0, next});
    if (after < 0)
        n.firstSpan = index;
    else
        m_spans[static_cast<size_t>(after)].next = index;
    if (next < 0) n.lastSpan = index;
    n.visible = true;
    return index;
}

int TerrainLod::spanBefore(int node, int span) const
{
    int previous = -1;
    for (int s = m_nodes[static_cast<size_t>(node)].firstSpan; s >= 0 && s != span;
         s = m_spans[static_cast<size_t>(s)].next)
        previous = s;
    return previous;
}

// Adds `bit` to the blocks of the node's spans from block start `from` to
// `to`; spans that reach out of the range are cut at its ends.
void TerrainLod::markEdges(int node, int from, int to, unsigned bit)
{
    const int m = 1 << m_nodes[static_cast<size_t>(node)].level;
    for (int s = m_nodes[static_cast<size_t>(node)].firstSpan; s >= 0; s = m_spans[static_cast<size_t>(s)].next) {
        LodSpan span = m_spans[static_cast<size_t>(s)];
        if (span.end < from || span.start > to) continue;
        if (span.start < from) {
            // The part left of the range keeps its flags in a span of its own.
            const int before = spanBefore(node, s);
            insertSpanAfter(node, before, span.start, from - m, span.edges);
            m_spans[static_cast<size_t>(s)].start = from;
        }
        if (span.end > to) {
            insertSpanAfter(node, s, to + m, span.end, span.edges);
            m_spans[static_cast<size_t>(s)].end = to;
        }
        m_spans[static_cast<size_t>(s)].edges |= bit;
    }
}

// The seam between two patches side by side, band by band: a coarse block
// at the border next to a split band of the other patch gets the midpoint
// of its border edge.
void TerrainLod::stitchPatches(int leftNode, int rightNode, int border)
{
    if (leftNode < 0 || rightNode < 0) return;
    const LodNode a = m_nodes[static_cast<size_t>(leftNode)];
    const LodNode b = m_nodes[static_cast<size_t>(rightNode)];
    const int m = 1 << a.level;
    const bool forced = a.nearLeft < 0 && a.child[0] >= 0;
    if (!forced) {
        const bool leftFine = a.nearLeft >= 0 && a.nearRight + m == border;
        const bool rightFine = b.nearLeft >= 0 && b.nearLeft == border;
        if (leftFine && !rightFine && b.firstSpan >= 0 && m_spans[static_cast<size_t>(b.firstSpan)].start == border) {
            const int s = b.firstSpan;
            if (m_spans[static_cast<size_t>(s)].end == border) {
                m_spans[static_cast<size_t>(s)].edges |= kEdgeLeft;
            } else {
                LodSpan rest = m_spans[static_cast<size_t>(s)];
                m_spans[static_cast<size_t>(s)].end = border;
                m_spans[static_cast<size_t>(s)].edges |= kEdgeLeft;
                insertSpanAfter(rightNode, s, border + m, rest.end, rest.edges);
            }
        }
        if (rightFine && !leftFine && a.lastSpan >= 0 && m_spans[static_cast<size_t>(a.lastSpan)].end == border - m) {
            const int s = a.lastSpan;
            if (m_spans[static_cast<size_t>(s)].start == border - m) {
                m_spans[static_cast<size_t>(s)].edges |= kEdgeRight;
            } else {
                const unsigned edges = m_spans[static_cast<size_t>(s)].edges;
                m_spans[static_cast<size_t>(s)].end = border - 2 * m;
                insertSpanAfter(leftNode, s, border - m, border - m, edges | kEdgeRight);
            }
        }
    }
    if (a.child[0] < 0 || b.child[0] < 0) return;
    stitchPatches(a.child[0], b.child[0], border);
    stitchPatches(a.child[1], b.child[1], border);
}
