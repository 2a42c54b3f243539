/*
 * Draws editor overlays in immediate-mode GL: the brush cursor in one of three shapes, the
 * light-direction gizmo, and the brush as a decal on the terrain. DrawBrushCursor turns off
 * lighting, texturing, blending and depth writes, then draws the chosen shape. Afterwards it turns
 * texturing and depth writes back on and sets white and a line width of 3, while lighting and
 * blending stay off for the caller. The ground circle reads all its heights in one batch call,
 * clamped to the heightfield's extent. DrawLightGizmo builds a basis from the light direction and
 * draws an arrow mesh and a line at a fixed distance in front of the camera, turned only by the
 * camera's rotation.
 */
#include "render/scene/brush_cursor.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#include "camera/camera.h"
#include "objects/mesh.h"
#include "objects/scene_draw.h"
#include "render/gl/gl_texture.h"
#include "render/terrain/terrain_drawer.h"
#include "shared/services.h"
#include "terrain/heightfield.h"

namespace {

// Enough segments that the loop looks round at the largest radius, few
// enough to cost nothing at small ones.
constexpr int kMaxSegments = 256;

// Four segments per unit of radius, kept within 24 to 256. Radius 3 gives 12, raised to 24; radius
// 20 gives 80; radius 100 gives 400, capped at 256. The cap also keeps the fixed arrays in
// drawCircle in bounds.
int segmentsFor(float radius)
{
    return std::clamp(static_cast<int>(radius * 4.0f), 24, kMaxSegments);
}

// Points off the map read the nearest edge height instead of sampling outside the field.
float groundAt(const Heightfield& field, float x, float z)
{
    const auto last = static_cast<float>(field.size() - 1);
    return field.GetHeight(std::clamp(x, 0.0f, last), std::clamp(z, 0.0f, last));
}

void drawCircle(const ToolController::CursorView& view, const Heightfield& field)
{
    const int segments = segmentsFor(view.radius);
    // Lifted with the radius: a wide loop spans bumps its segments cut through.
    const float lift = 0.15f + view.radius * 0.01f;
    // The loop's points are sampled in one batch: on a large map each of
    // them is a cache miss of its own.
    const auto last = static_cast<float>(field.size() - 1);
    float xs[kMaxSegments], zs[kMaxSegments], ys[kMaxSegments];
    for (int i = 0; i < segments; ++i) {
        const float angle = static_cast<float>(i) * 6.2831853f / static_cast<float>(segments);
        // The loop keeps these unclamped positions for drawing, so past the map edge it stays
        // round and uses edge heights; only the height lookup is clamped.
        xs[i] = view.centre.x + view.radius * std::cos(angle);
        zs[i] = view.centre.z + view.radius * std::sin(angle);
    }
    float clampedX[kMaxSegments], clampedZ[kMaxSegments];
    for (int i = 0; i < segments; ++i) {
        clampedX[i] = std::clamp(xs[i], 0.0f, last);
        clampedZ[i] = std::clamp(zs[i], 0.0f, last);
    }
    const auto count = static_cast<size_t>(segments);
    field.GetHeights({clampedX, count}, {clampedZ, count}, {ys, count});
    glLineWidth(2.0f);
    glBegin(GL_LINE_LOOP);
    for (int i = 0; i < segments; ++i)
        glVertex3f(xs[i], ys[i] + lift, zs[i]);
    glEnd();
    // The centre, so small brushes still show where they act.
    glPointSize(4.0f);
    glBegin(GL_POINTS);
    glVertex3f(view.centre.x, groundAt(field, view.centre.x, view.centre.z) + lift, view.centre.z);
    glEnd();
    glPointSize(1.0f);
}

// The sphere has a fixed radius of 0.2 whatever view.radius is, and its quadric is made and freed
// on each call.
void drawSphere(const ToolController::CursorView& view)
{
    GLUquadric* sphere = gluNewQuadric();
    if (!sphere) return;
    glPushMatrix();
    glTranslatef(view.centre.x, view.centre.y, view.centre.z);
    gluSphere(sphere, 0.2, 10, 10);
    glPopMatrix();
    gluDeleteQuadric(sphere);
}

void drawRampGuide(const ToolController::CursorView& view)
{
    const float dx = view.end.x - view.centre.x;
    const float dz = view.end.z - view.centre.z;
    const float length = std::sqrt(dx * dx + dz * dz);
    // Across the ramp in the horizontal plane; a drag that has not moved
    // has no direction yet.
    const float ux = length > 0.0f ? -dz / length * view.radius : 0.0f;
    const float uz = length > 0.0f ? dx / length * view.radius : 0.0f;
    // Drawn with the depth test always passing so the guide shows through terrain; the function is
    // then set to GL_LEQUAL.
    glDepthFunc(GL_ALWAYS);
    glLineWidth(10.0f);
    glBegin(GL_LINES);
    glVertex3f(view.centre.x, view.centre.y, view.centre.z);
    glVertex3f(view.end.x, view.end.y, view.end.z);
    for (const Vec3& p : {view.centre, view.end}) {
        glVertex3f(p.x - ux, p.y, p.z - uz);
        glVertex3f(p.x + ux, p.y, p.z + uz);
    }
    glEnd();
    glDepthFunc(GL_LEQUAL);
}

} // namespace

void DrawBrushCursor(const ToolController::CursorView& view, const Heightfield& field)
{
    // With no shape or an empty field, nothing is drawn and no GL state changes.
    if (view.shape == ToolController::CursorShape::None || field.empty()) return;
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
    switch (view.shape) {
    case ToolController::CursorShape::Circle:
        drawCircle(view, field);
        break;
    case ToolController::CursorShape::Sphere:
        drawSphere(view);
        break;
    case ToolController::CursorShape::RampGuide:
        drawRampGuide(view);
        break;
    case ToolController::CursorShape::None:
        break;
    }
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glLineWidth(3.0f);
    glDepthMask(GL_TRUE);
    glEnable(GL_TEXTURE_2D);
}

void DrawLightGizmo(const Camera& camera, const float direction[3], const Mesh* arrow)
{
    float z[3] = {direction[0], direction[1], direction[2]};
    const float length = std::sqrt(z[0] * z[0] + z[1] * z[1] + z[2] * z[2]);
    // Written as a negated comparison so a NaN length also returns, along with a zero one.
    if (!(length > 0.0f)) return;
    for (float& c : z)
        c /= length;
    // Any axis not along z gives the other two; the arrow is round.
    const float helper[3] = {std::fabs(z[1]) < 0.9f ? 0.0f : 1.0f, std::fabs(z[1]) < 0.9f ? 1.0f : 0.0f, 0.0f};
    // x = helper cross z, normalised, and y = z cross x complete a right-handed basis. The columns
    // of turn send the mesh's local +z along the light.
    float x[3] = {helper[1] * z[2] - helper[2] * z[1], helper[2] * z[0] - helper[0] * z[2],
                  helper[0] * z[1] - helper[1] * z[0]};
    const float xl = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
    for (float& c : x)
        c /= xl;
    const float y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
    const float turn[16] = {x[0], x[1], x[2], 0.0f, y[0], y[1], y[2], 0.0f, z[0], z[1], z[2], 0.0f, 0, 0, 0, 1};
    float rotation[16];
    // Translation is zeroed, so the gizmo turns with the camera but stays 20 units straight ahead
    // of it.
    std::copy(camera.viewRotation.data(), camera.viewRotation.data() + 16, rotation);
    rotation[12] = rotation[13] = rotation[14] = 0.0f;

    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -20.0f);
    glMultMatrixf(rotation);
    glMultMatrixf(turn);
    // The quarter scale applies to the line too, so its 100 units draw as 25.
    glScalef(0.25f, 0.25f, 0.25f);
    if (arrow) {
        // The mesh appears only when both an arrow and a scene drawer exist; the line is drawn
        // either way.
        if (SceneDrawer* drawer = ActiveServices().sceneDrawer) drawer->drawMesh(*arrow, 0.0f, true, 1.0f);
    }
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glColor4f(1.0f, 1.0f, 0.0f, 1.0f);
    glBegin(GL_LINES);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, 0.0f, 100.0f);
    glEnd();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glEnable(GL_TEXTURE_2D);
    glPopMatrix();
}

// Tints the decal red with depth writes off, then turns blending off and depth writes and
// texturing back on. Lighting stays disabled for the caller.
void DrawBrushDecal(TerrainDrawer& drawer, const TerrainScene& scene, GlTexture& circle,
                    const ToolController::CursorView& view)
{
    glDisable(GL_LIGHTING);
    glDepthMask(GL_FALSE);
    glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
    drawer.DrawDecal(scene, circle, view.centre.x, view.centre.z, view.radius);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glEnable(GL_TEXTURE_2D);
}
