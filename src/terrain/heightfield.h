// Heightfield: the terrain grid and the grids derived from it.
//
// A square grid of n = 2^k + 1 float heights, one world unit apart, with:
//   - the true heights, a plain float grid that every sampler reads
//     (GetHeight, normals, rays, tools, exports, the lightmap),
//   - a vertex copy (x, height, z) per sample that the level of detail
//     emits from; between two rebuilds its y may hold a geomorphed height,
//     so nothing that needs the surface reads it,
//   - one byte per cell, ceil(highest corner * 255 / height scale), that
//     lets ray walks reject cells far below a segment, and the largest byte
//     of each block of cells, that lets them cross whole blocks at once,
//   - the midpoint error of every sample against the coarser block that
//     skips it, which drives the level of detail's geomorphing,
//   - exact lowest and highest heights with the samples that hold them.
//
// Cell (x, z) has the corners (x, z), (x+1, z), (x, z+1), (x+1, z+1) and is
// split along the diagonal from (x+1, z) to (x, z+1). Sampling, normals,
// export, picking and drawing all use this one split.
//
// Whoever changes heights writes the height and the vertex y together
// (setHeight does both) and then calls UpdateRegion and UpdateErrors for
// the changed rectangle, in that order.
//
// The texture layers that colour the terrain live beside it in the map
// document; nothing here knows about them.
#pragma once

#include "shared/big_array.h"
#include "shared/string.h"
#include "shared/vec3.h"
#include "terrain/cell_max_blocks.h"
#include "terrain/height_extremes.h"

#include <cstdint>
#include <memory>
#include <span>

class Image;
class PngReadAhead;
class TerrainLod;
struct NewMapParameters;

class Heightfield {
public:
    static constexpr float kDefaultHeightScale = 65.0f;
    static constexpr int kMinMapSize = 65;   // smallest side a map file may have
    static constexpr int kMaxMapSize = 4097; // largest side of any map
    static constexpr int kMaxDivisions = 2;

    Heightfield();
    ~Heightfield();
    Heightfield(const Heightfield&) = delete;
    Heightfield& operator=(const Heightfield&) = delete;

    // Builds a new terrain: flat at a quarter of the height scale, or from
    // params.source (the layer sizes in params are not used here). Any side 2^k + 1 from 3 to 4097 is accepted (the
    // small ones serve tests and plug-ins); false, with the reason in error, for other sizes, divisions beyond the grid
    // or an unusable picture.
    bool Create(const NewMapParameters& params, String* error = nullptr);

    // Loads mapName + ".png" from the working directory as the terrain,
    // keeping divisions and the height scale already set from the map file.
    // The picture must be square with a side 2^k + 1 from 65 to 4097; any
    // failure leaves the heightfield empty and says why in error. The
    // picture is taken from pictures when it was decoded there ahead.
    bool LoadHeightmap(const char* mapName, String* error = nullptr, PngReadAhead* pictures = nullptr);

    // Replaces the heights from a picture of any size (nearest pixel,
    // corner to corner); the grid size stays. Nothing changes on failure.
    bool ImportHeightmap(const char* path, String* error = nullptr);
    bool SetHeightsFromPicture(const Image& picture, String* error = nullptr);

    // Multiplies every height by newScale / heightScale. Refused (false) for
    // a scale that is not a positive finite number.
    bool SetHeightScale(float newScale);

    // Interpolated height at world (x, z); points outside the map get the
    // height just inside the border. Defined below so that loops over many
    // samples inline it: a random sample on a large map costs two cache
    // misses, and a call around them keeps fewer of them in flight.
    float GetHeight(float x, float z) const;
    // out[i] = GetHeight(xs[i], zs[i]) for the first min(sizes) entries,
    // bit for bit; nothing past them is written. Prefer it for many samples
    // at scattered places: it requests each sample's cell a few dozen
    // samples before interpolating it, so the cache misses overlap.
    void GetHeights(std::span<const float> xs, std::span<const float> zs, std::span<float> out) const;
    // Unit upward normal of the triangle under (x, z).
    Vec3 GetNormal(float x, float z) const;
    // Angle between that triangle and the horizontal, 0 to 90 degrees.
    float GetSlope(float x, float z) const;

    // Refreshes the height bounds over samples x0..x1, z0..z1 and the cell
    // maximum bytes of cells x0..x1-1, z0..z1-1 (rectangles are clamped).
    void UpdateRegion(int x0, int z0, int x1, int z1);
    // Refreshes every midpoint error that depends on a sample in
    // x0..x1, z0..z1 (inclusive), from block level `level` down.
    void UpdateErrors(int x0, int z0, int x1, int z1, int level);
    void UpdateErrors(int x0, int z0, int x1, int z1) { UpdateErrors(x0, z0, x1, z1, m_levels); }

    // Frees every array and restores the defaults.
    void Reset();

    // After the heights of samples x0..x1, z0..z1 changed: the rectangle
    // grown by one sample each way (clamped to the grid) gets UpdateRegion
    // and UpdateErrors.
    void HeightsChanged(int x0, int z0, int x1, int z1);

    // The level of detail built over this grid for the current view; sized
    // whenever the grid is built.
    TerrainLod& lod() { return *m_lod; }
    const TerrainLod& lod() const { return *m_lod; }

    // ---- Ray queries (terrain_ray.cpp) ----
    // The exact test of cell (cx, cz) against the ray origin + t x direction,
    // t > 0: the first of its two triangles that the ray meets from above
    // (triangles are one-sided, both facing up). A point on the diagonal
    // belongs to the first triangle. Cells outside the grid never hit.
    bool IntersectCell(int cx, int cz, Vec3 origin, Vec3 direction, Vec3& out) const;
    // The status-bar walk from `from` toward `to`: the first cell hit, with
    // the tighter rejection margin of 0.2. `out` is written only on a hit.
    bool RayHit(Vec3 from, Vec3 to, Vec3& out) const;
    // Moves `to` back along the segment until x and z lie in [1.1, n - 3],
    // so a walk toward it never reaches the last cells; never past `from`.
    void ClipToInterior(Vec3 from, Vec3& to) const;
    // Whether point lies over the grid, x and z within [0.001, n - 1.001],
    // and within the height bounds widened by 0.001.
    bool InsideBox(Vec3 point) const;

    bool empty() const { return m_size == 0; }
    int size() const { return m_size; }
    int cells() const { return m_cells; }
    int levels() const { return m_levels; }
    int patchCells() const { return m_patchCells; }
    // Height bounds as whole numbers: maxHeight is trunc(highest) and
    // minHeight floor(lowest), as the level of detail and the ray box use them.
    int maxHeight() const { return m_maxHeight; }
    int minHeight() const { return m_minHeight; }
    Vec3 minPosition() const { return m_minPosition; }
    Vec3 maxPosition() const { return m_maxPosition; }
    // The map rectangle at the minimum height, corners in order
    // (0, 0), (n-1, 0), (n-1, n-1), (0, n-1).
    const Vec3* outline() const { return m_outline; }

    // Row-major grids, index z * n + x; cellMax has rows of n - 1 bytes.
    float* heights() { return m_heights.get(); }
    const float* heights() const { return m_heights.get(); }
    Vec3* vertices() { return m_vertices.get(); }
    const Vec3* vertices() const { return m_vertices.get(); }
    const uint8_t* cellMax() const { return m_cellMax.get(); }
    // The largest cell byte of each block of cells, refreshed with the bytes.
    const CellMaxBlocks& cellMaxBlocks() const { return m_cellMaxBlocks; }
    const float* midpointErrors() const { return m_errors.get(); }

    float height(int x, int z) const { return m_heights[static_cast<size_t>(z) * m_size + x]; }
    void setHeight(int x, int z, float h)
    {
        size_t i = static_cast<size_t>(z) * m_size + x;
        m_heights[i] = h;
        m_vertices[i].y = h;
    }

    // Bound to the map keys `divisions` and `mapHeight` by the map document;
    // LoadHeightmap replaces values that would break the grid by defaults.
    int divisions = 0;
    float heightScale = kDefaultHeightScale;

    // The walls that close the terrain block when seen from outside; map
    // keys "renderUnderGround", "underGroundStretch", "underGroundScale".
    bool renderUnderGround = true;
    bool underGroundStretch = true;
    float underGroundScale = 10.0f;

private:
    // A sample position after the border clamp: the first of the cell's
    // four heights and the position inside the cell.
    struct CellPoint {
        uint32_t index; // cz * n + cx; a 4097 map has fewer than 2^32 samples
        float fx;
        float fz;
    };
    CellPoint cellPoint(float x, float z) const;
    float interpolate(CellPoint p) const;
    void setSampledGrid(const float* heights, int n);

    bool allocate(int n, String* error);
    void freeArrays();
    void setGridSizes(int n);
    static bool checkPicture(const Image& picture, String* error);
    void fillFromPicture(const Image& picture);
    void refreshBounds();
    void updateCellMax(int x0, int z0, int x1, int z1);
    void prefetchRect(int x0, int z0, int x1, int z1) const;
    void finishBuild();
    void derivedRows(int z0, int z1);
    void allErrorsRows(int z0, int z1);
    void errorsBand(int a, int level, int x0, int z0, int x1, int z1);

    int m_size = 0;
    int m_cells = 0;
    int m_levels = 0;
    int m_patchCells = 0;
    int m_maxHeight = 0;
    int m_minHeight = 0;
    BigArray<uint8_t> m_cellMax;
    CellMaxBlocks m_cellMaxBlocks;
    BigArray<Vec3> m_vertices;
    BigArray<float> m_heights;
    BigArray<float> m_errors;
    Vec3 m_outline[4] = {};
    Vec3 m_minPosition = {0.0f, 0.0f, 0.0f};
    Vec3 m_maxPosition = {0.0f, 0.0f, 0.0f};
    HeightExtremes m_extremes;
    std::unique_ptr<TerrainLod> m_lod;

    // What the samplers read, kept beside the arrays so a loop of samples
    // loads nothing per sample but the cell itself. An empty heightfield
    // samples a 2 x 2 grid of zeros instead, which gives 0 everywhere
    // without a test on every sample.
    static constexpr float kZeroGrid[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const float* m_sampled = kZeroGrid;
    uint32_t m_sampledSide = 2;
    float m_sampledTop = 1.0f; // last sample coordinate, side - 1
};

inline Heightfield::CellPoint Heightfield::cellPoint(float x, float z) const
{
    const float top = m_sampledTop;
    // Written so that NaN lands on the low border instead of reaching the
    // float-to-int conversion.
    x = x >= top ? top - 0.001f : (x > 0.0f ? x : 0.001f);
    z = z >= top ? top - 0.001f : (z > 0.0f ? z : 0.001f);
    const int cx = static_cast<int>(x);
    const int cz = static_cast<int>(z);
    return {static_cast<uint32_t>(cz) * m_sampledSide + static_cast<uint32_t>(cx), x - static_cast<float>(cx),
            z - static_cast<float>(cz)};
}

inline float Heightfield::interpolate(CellPoint p) const
{
    const float* h = m_sampled + p.index;
    const size_t row = m_sampledSide;
    const float h00 = h[0];
    const float h10 = h[1];
    const float h01 = h[row];
    const float h11 = h[row + 1];
    const float fx = p.fx;
    const float fz = p.fz;
    // A branch, which random points mispredict half of the time; measured,
    // that is still cheaper than computing both triangles or choosing the
    // corners before loading them: either puts more work behind the cache
    // misses.
    if (fx + fz >= 1.0f) return h01 + (h10 - h11) * (1.0f - fz) + fx * (h11 - h01);
    return h00 + (h01 - h00) * fz + fx * (h10 - h00);
}

inline float Heightfield::GetHeight(float x, float z) const
{
    return interpolate(cellPoint(x, z));
}
