// TerrainLod: the terrain's drawable geometry for one view, rebuilt every
// frame on the CPU. No GL here: the drawing layer uploads what this makes.
//
// One frame:
//   1. UpdateVisibleArea(view) finds the part of the map the camera can
//      see: the footprint (a convex polygon on the ground) and, for every
//      cell row it meets, the span of visible cells. With level of detail
//      on it ends with BuildLod.
//   2. BuildLod gives every patch a tree of row bands. A band of level l
//      is a row of square blocks of side m = 2^l cells. Blocks near the
//      camera are split into two bands of level l - 1; the rest of the band
//      becomes spans: a strip span (flags 0) or a fan span whose blocks
//      each add the midpoints of the flagged edges (1 top, 2 left, 4 bottom,
//      8 right), so a coarse block meets a finer neighbour vertex for
//      vertex and the surface has no cracks or T-junctions.
//   3. Geomorphing moves the vertices that a block adds over its coarse
//      shape towards that shape as the block nears its switch distance, so
//      blocks change size without popping. The moved heights live in the
//      heightfield's vertex copy until the next build; the true heights
//      grid never changes, so samplers and tools are not affected.
//   4. Emission copies every span's vertices, in tree order, into one
//      vertex array.
//
// What the drawing layer reads after a build (nothing else is needed):
//   - vertices(): the emitted positions, three packed floats each;
//   - drawRanges(): one record per GL draw, in draw order: a triangle strip
//     or a triangle fan, its first vertex and its vertex count. Drawing
//     them all with glDrawArrays draws the whole view;
//   - for a walk of its own (a decal over some blocks), patchRoot(i),
//     node(), span(): each node is a band (top row, level, columns) with its
//     spans in column order and up to two children (upper and lower half);
//     a span records its first vertex and its vertex count (per fan for a
//     fan span, all of it for a strip). Nodes without spans can still have
//     children, so a walk never stops at an empty node.
//   - footprint() for the inspection view, and visibleRows() (the cells of
//     every visible row) for the full-resolution path; FillRowStrip fills
//     one row's strip indices into rowIndices().
//
// Buffers grow as a view needs them and keep their capacity, so a steady
// view allocates nothing per frame and no view overruns a fixed buffer.
//
// Contract: Resize after the heightfield's grid is (re)built and before
// any other call; the view's far corners are world points in the frustum's
// order (top left, top right, bottom left, bottom right).
#pragma once

#include "shared/vec3.h"
#include "terrain/terrain_draw_plan.h"

#include <cstdint>
#include <vector>

class Heightfield;

struct LodSpan {
    int start;       // first block's left column
    int end;         // last block's left column (a multiple of the block size)
    unsigned edges;  // 0: strip; otherwise fans with these edge midpoints
    int firstVertex; // in vertices()
    int vertexCount; // per fan for a fan span, in all for a strip
    int next;        // next span of the node, -1 at the end
};

struct LodNode {
    int top;       // first row of the band
    int level;     // blocks of 2^level cells
    int left;      // columns covered, clipped to the visible ones
    int right;     //   (inclusive)
    int nearLeft;  // block starts of the split range; -1 when the band
    int nearRight; //   was not split by distance
    bool visible;  // has at least one span
    int firstSpan; // -1 when none
    int lastSpan;  //
    int child[2];  // upper and lower half band, -1 when none
};

struct LodDrawRange {
    enum Kind : uint8_t { kStrip, kFan };
    Kind kind;
    int first;
    int count;
};

// The camera as the visible area needs it: the eye and the four far-plane
// corners.
struct LodView {
    Vec3 eye;
    Vec3 farCorners[4];
};

class TerrainLod {
public:
    static constexpr int kDefaultSetting = 8;
    static constexpr int kMinSetting = 4;
    static constexpr int kMaxSetting = 40;
    static constexpr unsigned kFlagGeomorph = 8;
    static constexpr unsigned kFlagFrozen = 0x20; // the last build is kept and inspected

    static constexpr unsigned kEdgeTop = 1;
    static constexpr unsigned kEdgeLeft = 2;
    static constexpr unsigned kEdgeBottom = 4;
    static constexpr unsigned kEdgeRight = 8;

    explicit TerrainLod(Heightfield& field);

    // Sizes the tables for the heightfield's current grid; forgets the last
    // build. The LOD setting is kept.
    void Resize();
    // Forgets everything built (the heightfield was emptied).
    void Clear();

    // The "LOD" setting L (clamped to 4..40) and the morph range (L / 2 by
    // default): switch distances lodDistance[0] = L, lodDistance[i] =
    // lodDistance[i-1] + 2^i L; morph starts morphStart[0] = range,
    // morphStart[i] = lodDistance[i] - 2^i range.
    void SetLodDistance(int setting, int morphRange);
    void SetLodDistance(int setting);

    // Footprint and row spans for this view, then BuildLod when enabled.
    void UpdateVisibleArea(const LodView& view);
    // The patch trees, geomorphing and the vertex array for the view of
    // the last UpdateVisibleArea.
    void BuildLod();
    // Puts every geomorphed vertex y back to its true height.
    void RestoreMorphedHeights();
    // Indices of one full-resolution strip: for x = first .. last + 1 the
    // pair (x + row N, x + (row + 1) N), into rowIndices().
    void FillRowStrip(int row, int first, int last);

    bool lodEnabled = true;
    unsigned flags = kFlagGeomorph;

    int lodSetting() const { return m_lodSetting; }
    int morphRange() const { return m_morphRange; }
    const std::vector<float>& lodDistance() const { return m_lodDistance; }
    const std::vector<float>& morphStart() const { return m_morphStart; }

    // The view last built.
    const std::vector<Vec3>& footprint() const { return m_footprint; }
    bool footprintValid() const { return m_footprintValid; }
    int firstVisibleRow() const { return m_firstVisibleRow; }
    int lastVisibleRow() const { return m_lastVisibleRow; } // < first when none
    // One row's visible cells, columns left..right inclusive; right < left
    // when none (an empty row has left = len, right = -1).
    RowSpan rowSpan(int row) const { return m_rowSpans[static_cast<size_t>(row)]; }
    // The visible rows as the drawing plans take them.
    VisibleRows visibleRows() const { return {m_rowSpans.data(), m_firstVisibleRow, m_lastVisibleRow}; }
    Vec3 lodCamera() const { return m_lodCamera; }

    int patchCount() const { return static_cast<int>(m_patchRoots.size()); }
    int patchRoot(int patch) const { return m_patchRoots[static_cast<size_t>(patch)]; }
    const LodNode& node(int index) const { return m_nodes[static_cast<size_t>(index)]; }
    const LodSpan& span(int index) const { return m_spans[static_cast<size_t>(index)]; }

    const std::vector<Vec3>& vertices() const { return m_lodVertices; }
    const std::vector<LodDrawRange>& drawRanges() const { return m_drawRanges; }
    int lodVertexCount() const { return static_cast<int>(m_lodVertices.size()); }
    int stripCount() const { return m_stripCount; }
    int fanCount() const { return m_fanCount; } // fan spans; drawRanges has one entry per fan
    int morphedCount() const { return static_cast<int>(m_morphedList.size()); }

    const std::vector<uint32_t>& rowIndices() const { return m_rowIndices; }

private:
    // Visible area (visible_area.cpp)
    void addSlabCrossings(Vec3 from, Vec3 to, bool requireForward);
    void makeFootprint(const LodView& view);
    void scanRows();

    // Trees (lod_build.cpp)
    int newNode(int left, int right, int top, int level);
    int secondChild(int node) const;
    void buildBand(int node, int above, int top, int level);
    bool visibleColumns(LodNode& node, int top, int m);
    void findNearBlocks(const LodNode& node, int zc, int m, int& nearLeft, int& nearRight) const;
    void addSpan(int node, int start, int end, unsigned edges);
    int insertSpanAfter(int node, int after, int start, int end, unsigned edges);
    void markEdges(int node, int from, int to, unsigned bit);
    void stitchPatches(int leftNode, int rightNode, int border);
    int spanBefore(int node, int span) const;
    float blockDistance(float cx, float cz) const;

    // Geomorphing (geomorph.cpp)
    void morphBlock(int cx, int cz, int m, int level);
    void morphVertex(int x, int z, int m, int level);
    void morphStitches(int node);
    void setMorphed(size_t index, float y);

    // Emission (lod_emit.cpp)
    void emitVertices(int node);

    Heightfield& m_field;
    int m_n = 0;
    int m_len = 0;
    int m_levels = 0;
    int m_divisions = 0;
    int m_patchCells = 0;
    int m_splitLimit = 0;

    int m_lodSetting = kDefaultSetting;
    int m_morphRange = kDefaultSetting / 2;
    std::vector<float> m_lodDistance;
    std::vector<float> m_morphStart;

    Vec3 m_lodCamera = {0.0f, 0.0f, 0.0f};
    float m_cameraClearance = 0.0f; // eye height outside the map's height range
    std::vector<Vec3> m_footprint;
    std::vector<Vec3> m_scratch; // footprint work space, kept between frames
    bool m_footprintValid = false;
    std::vector<RowSpan> m_rowSpans;
    int m_firstVisibleRow = 0;
    int m_lastVisibleRow = -1;
    int m_patchLastRow = -1;

    std::vector<LodNode> m_nodes;
    std::vector<LodSpan> m_spans;
    std::vector<int> m_patchRoots;
    int m_stripCount = 0;
    int m_fanCount = 0;

    std::vector<int> m_morphedList;
    std::vector<Vec3> m_lodVertices;
    std::vector<LodDrawRange> m_drawRanges;
    std::vector<uint32_t> m_rowIndices;
};

// Appends the vertices of one span of a band (top row, level) to out,
// copied from the n x n vertex grid. A strip over block starts s..e gives
// the pairs (x, top), (x, top + m) for x = s .. e + m; a fan span gives per
// block the centre, then the corners and the flagged edge midpoints from
// the top-right corner through the top-left, bottom-left and bottom-right
// ones, closing on the top-right again (6 vertices and one per flag); both
// turn the same way as the grid's own triangles. Returns the vertex count
// of the strip, or of one fan.
int AppendSpanVertices(const Vec3* grid, int n, int top, int level, const LodSpan& span, std::vector<Vec3>& out);

// Calls triangle(a, b, c) with indices into lod.vertices() for every
// triangle the draw ranges make, in draw order, all turned the same way
// (a strip's odd triangles are taken in GL's order, second vertex first).
template <class Triangle> void ForEachLodTriangle(const TerrainLod& lod, Triangle&& triangle)
{
    for (const LodDrawRange& range : lod.drawRanges()) {
        if (range.kind == LodDrawRange::kStrip) {
            for (int i = 0; i + 2 < range.count; ++i) {
                const int a = range.first + i;
                if (i % 2 == 0)
                    triangle(a, a + 1, a + 2);
                else
                    triangle(a + 1, a, a + 2);
            }
        } else {
            for (int i = 1; i + 1 < range.count; ++i)
                triangle(range.first, range.first + i, range.first + i + 1);
        }
    }
}
