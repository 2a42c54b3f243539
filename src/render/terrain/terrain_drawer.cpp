/*
 * Draws the terrain with GL. pointAtVertices points the vertex array at either the level-of-detail
 * vertices or the heightfield's own array. Plan functions then decide which cells are drawn and
 * call back into GlDrawSink, which issues the draw calls and counts triangles. DrawTerrain runs
 * each texture pass of the layers over every patch, then the footprint and the grid. The drawer
 * shares two buffers across calls: one scratch index array reused for every row strip, and a
 * cached list of all-visible spans.
 */
#include "render/terrain/terrain_drawer.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "camera/frustum.h"
#include "render/gl/gl_texture.h"
#include "render/gl/resource_cache.h"
#include "render/scene/camera_gl.h"
#include "render/scene/scene_state.h"
#include "shared/program_folder.h"
#include "shared/string.h"
#include "terrain/heightfield.h"
#include "terrain/lod/terrain_lod.h"
#include "texturing/texture_layers.h"

namespace {

// Draw calls: row strips over the heightfield's own vertex array, or
// ranges of the level-of-detail vertices, whichever array is current.
class GlDrawSink final : public TerrainDrawSink {
public:
    // samples is the number of vertices per heightfield row and serves as the row stride. The
    // index buffer belongs to the drawer, so it grows once and is reused by every sink.
    GlDrawSink(int samples, std::vector<unsigned int>& indices) : m_samples(samples), m_indices(indices) {}

    void lodArrays(bool fan, int first, int count) override
    {
        // A strip or fan of n vertices makes n - 2 triangles, so 10 vertices count as 8; fewer
        // than 3 make none and are not drawn.
        if (count < 3) return;
        glDrawArrays(fan ? GL_TRIANGLE_FAN : GL_TRIANGLE_STRIP, first, count);
        triangles += count - 2;
    }

    // Example: first 2, last 4 and row 3 with 65 samples give count 8, top 195 and below 260, so
    // the indices are 197, 262, 198, 263 and so on up to 200, 265.
    void rowStrip(int row, int first, int last) override
    {
        // Vertex pairs (x, row), (x, row + 1) for x = first .. last + 1.
        const size_t count = 2 * static_cast<size_t>(last - first + 2);
        // The buffer only grows; a shorter strip reuses the front of it.
        if (m_indices.size() < count) m_indices.resize(count);
        const unsigned int top = static_cast<unsigned int>(row) * static_cast<unsigned int>(m_samples);
        const unsigned int below = top + static_cast<unsigned int>(m_samples);
        size_t at = 0;
        for (int x = first; x <= last + 1; ++x) {
            m_indices[at++] = static_cast<unsigned int>(x) + top;
            m_indices[at++] = static_cast<unsigned int>(x) + below;
        }
        glDrawElements(GL_TRIANGLE_STRIP, static_cast<GLsizei>(count), GL_UNSIGNED_INT, m_indices.data());
        triangles += RowStripTriangles(first, last);
    }

    int triangles = 0;

private:
    int m_samples;
    std::vector<unsigned int>& m_indices;
};

// s and t become the dot products of each object-space vertex with the planes, on the active unit
// only. Callers must disable GEN_S and GEN_T when done.
void ObjectLinearPlanes(const float s[4], const float t[4])
{
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGenfv(GL_S, GL_OBJECT_PLANE, s);
    glTexGenfv(GL_T, GL_OBJECT_PLANE, t);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
}

// Only positions are read. The other client arrays are disabled so that pointers left by other
// drawing are not used for the terrain.
void VertexArrayFrom(const Vec3* vertices)
{
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, vertices);
}

// A unit box from (-0.5, 0, -0.5) to (0.5, 1, 0.5).
void DrawUnitBox()
{
    static const float corners[8][3] = {{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f},
                                        {-0.5f, 1, -0.5f}, {0.5f, 1, -0.5f}, {0.5f, 1, 0.5f}, {-0.5f, 1, 0.5f}};
    static const int faces[6][4] = {{0, 1, 2, 3}, {4, 7, 6, 5}, {0, 4, 5, 1}, {1, 5, 6, 2}, {2, 6, 7, 3}, {3, 7, 4, 0}};
    glBegin(GL_QUADS);
    for (const auto& face : faces)
        for (int corner : face)
            glVertex3fv(corners[corner]);
    glEnd();
}

} // namespace

TerrainDrawer::TerrainDrawer(ResourceCache* cache) : m_cache(cache) {}

// A present but disabled LOD still draws the full heightfield.
bool TerrainDrawer::lodGeometry(const TerrainScene& scene) const
{
    return scene.lod && scene.lod->lodEnabled;
}

// Returns false when the LOD has no vertices; callers then draw nothing.
bool TerrainDrawer::pointAtVertices(const TerrainScene& scene)
{
    if (lodGeometry(scene)) {
        if (scene.lod->vertices().empty()) return false;
        VertexArrayFrom(scene.lod->vertices().data());
    } else {
        VertexArrayFrom(scene.field->vertices());
    }
    return true;
}

// Order of choice: the LOD's rows whenever a LOD exists (even a disabled one), then scene.rows if
// it has spans, else a cached list in which every row spans 0..cells-1. That list is rebuilt only
// when the cell count changes; with 64 cells it holds 64 spans of {0, 63}.
VisibleRows TerrainDrawer::visibleRows(const TerrainScene& scene)
{
    const int cells = scene.field->cells();
    if (scene.lod) return scene.lod->visibleRows();
    if (scene.rows.spans) return scene.rows;
    if (static_cast<int>(m_everyRow.size()) != cells) m_everyRow.assign(static_cast<size_t>(cells), {0, cells - 1});
    return VisibleRows{m_everyRow.data(), 0, cells - 1};
}

int TerrainDrawer::DrawRows(const TerrainScene& scene, int left, int top)
{
    const Heightfield& field = *scene.field;
    GlDrawSink strips(field.size(), m_indices);
    PlanPatchRows(visibleRows(scene), field.cells(), left, top, field.patchCells(), strips);
    return strips.triangles;
}

int TerrainDrawer::DrawLodNode(const TerrainScene& scene, int node)
{
    GlDrawSink draws(scene.field->size(), m_indices);
    PlanLodNode(*scene.lod, node, draws);
    return draws.triangles;
}

// perSide is 2^divisions, and patches are indexed row-major. With divisions 2 and 16 patch cells,
// patch 6 starts at cell (32, 16). LOD patches beyond patchCount are skipped. The grid passes
// false so that its own texture stays bound.
int TerrainDrawer::drawPatches(const TerrainScene& scene, bool bindTextures)
{
    const Heightfield& field = *scene.field;
    const int perSide = 1 << field.divisions;
    const int patchCells = field.patchCells();
    const bool lod = lodGeometry(scene);
    int triangles = 0;
    for (int patch = 0; patch < perSide * perSide; ++patch) {
        if (bindTextures) scene.layers->bindPatch(patch);
        if (lod) {
            if (patch < scene.lod->patchCount()) triangles += DrawLodNode(scene, scene.lod->patchRoot(patch));
        } else {
            triangles += DrawRows(scene, patchCells * (patch % perSide), patchCells * (patch / perSide));
        }
    }
    return triangles;
}

int TerrainDrawer::DrawTerrain(const TerrainScene& scene)
{
    if (!scene.field || scene.field->empty() || !scene.layers) return 0;
    TextureLayers& layers = *scene.layers;
    // Lighting off and white colour keep the texture passes from being tinted. The result is 0
    // with no field, an empty field, no layers or no vertices.
    ApplyFogSwitch(scene.fog);
    if (!pointAtVertices(scene)) return 0;
    glDisable(GL_LIGHTING);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    int triangles = 0;
    for (int pass = 0; pass < layers.passCount; ++pass) {
        layers.beginPass(pass);
        triangles += drawPatches(scene, true);
        layers.endPass();
    }
    // The inspection markers also show whenever the LOD is frozen.
    const bool frozen = scene.lod && (scene.lod->flags & TerrainLod::kFlagFrozen) != 0;
    if (scene.inspection || frozen) DrawFootprint(scene);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_LIGHTING);
    // DrawGrid points the vertex array again itself, since it was just disabled.
    if (scene.showGrid) triangles += DrawGrid(scene);
    return triangles;
}

int TerrainDrawer::DrawGrid(const TerrainScene& scene)
{
    if (!scene.field || scene.field->empty()) return 0;
    // m_gridLooked is set before the lookup, so a texture that fails to load is not looked up
    // again every frame; the grid then draws nothing.
    if (!m_gridLooked && m_cache) {
        m_gridLooked = true;
        // From the program folder: a loaded map's folder is the current one.
        String path;
        path.format("%s%s", ProgramFolder().c_str(), kGridTexture);
        m_grid = m_cache->GetTexture(path.c_str());
    }
    if (!m_grid || !m_grid->isValid()) return 0;
    ApplyFogSwitch(scene.fog);
    glDisable(GL_LIGHTING);
    if (!pointAtVertices(scene)) return 0;
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);
    // s is object x and t is object z, so with repeat wrapping the grid tiles once per unit of x
    // and z.
    const float s[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    const float t[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    ObjectLinearPlanes(s, t);
    m_grid->bind();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const int triangles = drawPatches(scene, false);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_BLEND);
    glDisableClientState(GL_VERTEX_ARRAY);
    return triangles;
}

int TerrainDrawer::DrawDecal(const TerrainScene& scene, GlTexture& texture, float x, float z, float radius)
{
    // The !(radius > 0) test also rejects a NaN radius.
    if (!scene.field || scene.field->empty() || !(radius > 0.0f) || !std::isfinite(x) || !std::isfinite(z) ||
        !std::isfinite(radius))
        return 0;
    // A negative offset pulls the decal towards the viewer so it passes the depth test over
    // terrain already drawn at the same depth.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-0.5f, -0.5f);
    const float size = 2.0f * radius;
    // The planes map the square onto 0..1. Example: x 10 and radius 2 give size 4 and s = x/4 - 2,
    // so x 8 maps to 0 and x 12 to 1. Clamping keeps the texture's edge outside the square.
    const float s[4] = {1.0f / size, 0.0f, 0.0f, -(x - radius) / size};
    const float t[4] = {0.0f, 0.0f, 1.0f / size, -(z - radius) / size};
    ObjectLinearPlanes(s, t);
    const bool drawable = pointAtVertices(scene);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    texture.bind();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);

    // Cursor positions come from picks: far or non-finite values are clamped
    // before they become cells.
    using grid_rect_detail::toInt;
    // The 0.99 added to the far edges extends the rectangle to the cell in which the square ends.
    const GridRect rect = {toInt(x - radius), toInt(z - radius), toInt(x + radius + 0.99f), toInt(z + radius + 0.99f)};
    GlDrawSink strips(scene.field->size(), m_indices);
    // When no vertices are available nothing is drawn, but the state below is still reset.
    if (drawable && lodGeometry(scene)) {
        for (int patch = 0; patch < scene.lod->patchCount(); ++patch)
            PlanLodDecal(*scene.lod, scene.lod->patchRoot(patch), rect, strips);
    } else if (drawable) {
        PlanRectRows(visibleRows(scene), scene.field->cells(), rect, strips);
    }

    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisableClientState(GL_VERTEX_ARRAY);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glPolygonOffset(0.0f, 0.0f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return strips.triangles;
}

void TerrainDrawer::DrawFootprint(const TerrainScene& scene)
{
    if (!scene.field) return;
    const float height = scene.field->heightScale;
    const Vec3* footprint = scene.footprint;
    int count = scene.footprintCount;
    if (scene.lod) {
        // The LOD's footprint replaces the scene's.
        footprint = scene.lod->footprint().data();
        count = static_cast<int>(scene.lod->footprint().size());
    }
    glDisable(GL_TEXTURE_2D);
    glColor4f(1.0f, 1.0f, 0.0f, 1.0f);
    for (int i = 0; i < count; ++i) {
        const Vec3& point = footprint[i];
        glPushMatrix();
        glTranslatef(point.x, point.y, point.z);
        // Each marker is a thin post 0.05 wide and heightScale tall, rising from the point, since
        // the unit box spans y 0..1.
        glScalef(0.05f, height, 0.05f);
        DrawUnitBox();
        glPopMatrix();
    }
    if (scene.savedFrustum) DrawFrustumVolume(*scene.savedFrustum, scene.fog);
    if (count >= 2) {
        glDisable(GL_TEXTURE_2D);
        // With GL_ALWAYS the outline shows through the terrain; the depth function is set to
        // GL_LEQUAL afterwards.
        glDepthFunc(GL_ALWAYS);
        glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
        glBegin(GL_LINE_LOOP);
        for (int i = 0; i < count; ++i)
            glVertex3f(footprint[i].x, 0.0f, footprint[i].z);
        glEnd();
        glDepthFunc(GL_LEQUAL);
    }
    // Returns with texturing enabled and the colour white, as the texture passes expect.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glEnable(GL_TEXTURE_2D);
}
