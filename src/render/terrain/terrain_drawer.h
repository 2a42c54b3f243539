// TerrainDrawer: the terrain in the 3D view, its grid overlay, the decal
// under the brush and the inspection view of the visible area.
//
// The texturing passes come from the layers (TextureLayers::passCount,
// beginPass, bindPatch, endPass); the geometry from the heightfield's
// vertex array, one strip per visible row of each patch, every patch
// drawing its own cells only. Which cells are drawn is decided by the
// plans of terrain/terrain_draw_plan.h, so the counts the tests record are
// the calls made here. Every Draw returns the triangles it drew, which the
// frame adds to its poly count.
//
// Needs a current GL context. The grid texture belongs to the resource
// cache, which must outlive the drawer.
#pragma once

#include <vector>

#include "shared/vec3.h"
#include "terrain/terrain_draw_plan.h"

class GlTexture;
class Heightfield;
class ResourceCache;
class TextureLayers;
struct Frustum;

// What one frame draws of the terrain.
struct TerrainScene {
    const Heightfield* field = nullptr;
    TextureLayers* layers = nullptr;
    // The visible cells; all of them when spans is null.
    VisibleRows rows;
    bool fog = false;
    bool showGrid = false;
    // The inspection view: the footprint polygon (ground-plane points) and
    // the view volume saved when the visible area was last computed.
    bool inspection = false;
    const Vec3* footprint = nullptr;
    int footprintCount = 0;
    const Frustum* savedFrustum = nullptr;
};

class TerrainDrawer {
public:
    static constexpr const char* kGridTexture = "Data/Textures/grid.dds";

    // The grid texture is fetched from cache on first use.
    explicit TerrainDrawer(ResourceCache* cache);

    // The texture passes over every patch, then the inspection view and
    // the grid overlay when asked for. Leaves the vertex array disabled.
    int DrawTerrain(const TerrainScene& scene);
    // The visible full-resolution rows of the patch at (left, top).
    int DrawRows(const TerrainScene& scene, int left, int top);
    // The grid overlay: the grid texture repeated once per cell.
    int DrawGrid(const TerrainScene& scene);
    // texture projected onto the square [x - radius, x + radius] x
    // [z - radius, z + radius]: every cell the square touches.
    int DrawDecal(const TerrainScene& scene, GlTexture& texture, float x, float z, float radius);
    // Markers at the footprint's points, the saved view volume and the
    // footprint's outline over everything.
    void DrawFootprint(const TerrainScene& scene);

    // The grid overlay's switch (the terrain panel's "Grid").
    bool showGrid = false;

private:
    VisibleRows visibleRows(const TerrainScene& scene);
    int drawPatches(const TerrainScene& scene, bool bindTextures);

    ResourceCache* m_cache;
    GlTexture* m_grid = nullptr;
    bool m_gridLooked = false;
    std::vector<RowSpan> m_everyRow;     // the visible area when none is given
    std::vector<unsigned int> m_indices; // one row strip
};
