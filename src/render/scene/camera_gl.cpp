/*
 * Hands the headless camera's plain matrices to fixed-function OpenGL and draws a saved view
 * volume. ApplyProjection loads the viewport and projection, and ApplyCamera refreshes the camera
 * before loading its view matrix, so the values derived from it match what GL holds.
 */
#include "render/scene/camera_gl.h"

#include <GL/gl.h>

#include <initializer_list>

#include "camera/camera.h"

void ApplyProjection(const Camera& camera)
{
    glViewport(0, 0, camera.frustum.width, camera.frustum.height);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(camera.projectionMatrix.data());
    glMatrixMode(GL_MODELVIEW);
}

void ApplyCamera(Camera& camera)
{
    // Refreshed before the load so the view matrix loaded below is the one just derived from the
    // camera's current state.
    camera.Refresh();
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(camera.viewRotation.data());
}

namespace {

// Emits one quad from four indices into the eight saved corners; it must be called between
// glBegin(GL_QUADS) and glEnd.
void quad(const Vec3* corners, int a, int b, int c, int d)
{
    for (int index : {a, b, c, d})
        glVertex3f(corners[index].x, corners[index].y, corners[index].z);
}

} // namespace

void DrawFrustumVolume(const Frustum& frustum, bool fogEnabled)
{
    const Vec3* c = frustum.savedCorners;
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FOG);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBegin(GL_QUADS);
    glColor4f(1.0f, 0.0f, 0.0f, 0.5f);
    quad(c, 0, 2, 3, 1);
    glColor4f(0.0f, 1.0f, 0.0f, 0.25f);
    quad(c, 0, 4, 6, 2);
    quad(c, 1, 3, 7, 5);
    glColor4f(0.0f, 0.0f, 1.0f, 0.25f);
    quad(c, 0, 1, 5, 4);
    quad(c, 3, 2, 6, 7);
    glEnd();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_LIGHTING);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    // Fog was switched off for the volume, so it is put back as the caller says rather than left
    // off.
    if (fogEnabled)
        glEnable(GL_FOG);
    else
        glDisable(GL_FOG);
}
